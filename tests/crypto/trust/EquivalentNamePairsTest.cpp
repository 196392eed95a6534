#include "crypto/trust/EquivalentNamePairs.h"

#include "TrustDataFiles.h"
#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"
#include "crypto/trust/Base64Certificate.h"
#include "crypto/trust/X509NameComparison.h"
#include "foundation/encoders/Base64.h"
#include "support/pki/Certificate.h"
#include "support/pki/FileBytes.h"

#include <gtest/gtest.h>

namespace {

namespace pki = testing_support::pki;

const X509_NAME* Subject(const AutoX509& certificate) {
    return X509_get_subject_name(certificate.get());
}

TEST(EquivalentNamePairs, AreTheEmbeddedCertificatesInPairs) {
    UseNormalCrypto();
    const auto files = EquivalentNameFiles();
    const auto& pairs = GetEquivalentNamePairs();
    ASSERT_EQ(pairs.size() * 2, files.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(CertificateDer(pairs[i].first.get()),
                  pki::Certificate::FromPem(pki::ReadFileBytes(files[2 * i])).Der());
        EXPECT_EQ(CertificateDer(pairs[i].second.get()),
                  pki::Certificate::FromPem(pki::ReadFileBytes(files[2 * i + 1])).Der());
    }
    EXPECT_EQ(&GetEquivalentNamePairs(), &pairs);
}

TEST(CompareX509NamesWithEquivalents, TheTwoIssuesOfAPairCountAsOneName) {
    UseNormalCrypto();
    BuildEquivalentNamePairs();
    const auto& pairs = GetEquivalentNamePairs();
    ASSERT_GE(pairs.size(), 2u);
    const X509_NAME* first = Subject(pairs[0].first);
    const X509_NAME* second = Subject(pairs[0].second);
    const X509_NAME* otherPair = Subject(pairs[1].second);
    EXPECT_NE(CompareX509Names(first, second), 0);
    EXPECT_EQ(CompareX509NamesWithEquivalents(first, second), 0);
    EXPECT_EQ(CompareX509NamesWithEquivalents(second, first), 0);
    EXPECT_EQ(CompareX509NamesWithEquivalents(second, second), 0);
    EXPECT_NE(CompareX509NamesWithEquivalents(first, otherPair), 0);
    EXPECT_NE(CompareX509NamesWithEquivalents(otherPair, first), 0);

    // A signer's own certificate named like one issue, PrintableString values in other letter
    // case and spacing.
    pki::Identity root = pki::MakeRoot(pki::CommonName("Root"));
    pki::Name name = pki::NameFromX509(first);
    for (pki::NameEntry& entry : name) {
        if (entry.type != pki::StringType::Printable)
            continue;
        for (char& c : entry.value)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        entry.value = " " + entry.value;
    }
    pki::Identity signer = pki::MakeLeaf(root, name);
    const X509_NAME* signerName = X509_get_subject_name(signer.certificate.Get());
    EXPECT_EQ(CompareX509NamesWithEquivalents(signerName, second), 0);
    EXPECT_NE(CompareX509NamesWithEquivalents(signerName, otherPair), 0);

    // Names of no pair compare as they are.
    pki::Identity other = pki::MakeLeaf(root, pki::CommonName("Other"));
    const X509_NAME* otherName = X509_get_subject_name(other.certificate.Get());
    EXPECT_EQ(CompareX509NamesWithEquivalents(otherName, signerName),
              CompareX509Names(otherName, signerName));
    EXPECT_EQ(CompareX509NamesWithEquivalents(otherName, otherName), 0);
}

TEST(DecodeBase64Certificate, DecodesBase64TextAndRefusesOtherBytes) {
    UseNormalCrypto();
    pki::Identity root = pki::MakeRoot(pki::CommonName("Root"));
    const std::string der = root.certificate.Der();
    std::string text = Base64Encode(der);
    text.insert(64, "\r\n");
    EXPECT_EQ(CertificateDer(DecodeBase64Certificate(text).get()), der);
    EXPECT_THROW(DecodeBase64Certificate("bm90IGEgY2VydGlmaWNhdGU="), CreateX509Failed);
    EXPECT_THROW(DecodeBase64Certificate(""), CreateX509Failed);
}

} // namespace
