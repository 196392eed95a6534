#include "crypto/trust/TrustedRoots.h"

#include "TrustDataFiles.h"
#include "crypto/TestPKI.h"
#include "support/pki/Certificate.h"
#include "support/pki/FileBytes.h"

#include <gtest/gtest.h>

namespace {

namespace pki = testing_support::pki;

TEST(TrustedRoots, AreTheCertificatesTheBuildWasGiven) {
    UseNormalCrypto();
    const auto files = TrustedRootFiles();
    ASSERT_EQ(files.size(), 2u);
    AutoX509 root = LoadTrustedRootCertificate();
    AutoX509 sha1Root = LoadSHA1TrustedRootCertificate();
    EXPECT_EQ(CertificateDer(root.get()),
              pki::Certificate::FromPem(pki::ReadFileBytes(files[0])).Der());
    EXPECT_EQ(CertificateDer(sha1Root.get()),
              pki::Certificate::FromPem(pki::ReadFileBytes(files[1])).Der());
    // Each call decodes anew.
    AutoX509 again = LoadTrustedRootCertificate();
    EXPECT_NE(again.get(), root.get());
    EXPECT_EQ(CertificateDer(again.get()), CertificateDer(root.get()));
}

} // namespace
