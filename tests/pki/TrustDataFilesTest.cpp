#include "support/pki/TrustDataFiles.h"

#include "support/OpenSSLCommand.h"
#include "support/pki/Certificate.h"
#include "support/pki/FileBytes.h"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

namespace {

using namespace testing_support::pki;

// The build's test trust data, made by WriteTrustDataFiles (an RSA 4096 key takes seconds to
// make, so the test reads what the build made once).
std::string DataFile(const std::string& name) {
    return std::string(ZEL_TRUST_DATA_DIR) + "/" + name;
}

Identity ReadIdentity(const std::string& certificate, const std::string& key) {
    return {Certificate::FromPem(ReadFileBytes(DataFile(certificate))),
            Key::FromPem(ReadFileBytes(DataFile(key)))};
}

TEST(TrustDataFiles, RootsHaveTheFormOfTheTrustStoresRoots) {
    struct Case {
        const char* name;
        int bits;
        int signature;
    };
    const Case cases[] = {{"trusted-root", 4096, NID_sha256WithRSAEncryption},
                          {"sha1-trusted-root", 2048, NID_sha1WithRSAEncryption}};
    for (const auto& c : cases) {
        Identity root = ReadIdentity(c.name + std::string(".pem"), c.name + std::string(".key"));
        X509* certificate = root.certificate.Get();
        EXPECT_EQ(X509_check_private_key(certificate, root.key.Get()), 1) << c.name;
        EXPECT_EQ(EVP_PKEY_get_bits(root.key.Get()), c.bits) << c.name;
        EXPECT_EQ(X509_get_signature_nid(certificate), c.signature) << c.name;
        EXPECT_EQ(X509_get_version(certificate), 2) << c.name;
        EXPECT_EQ(X509_check_ca(certificate), 1) << c.name;
        auto run =
            testing_support::OpenSSL({"verify", "-CAfile", DataFile(c.name + std::string(".pem")),
                                      DataFile(c.name + std::string(".pem"))});
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

TEST(TrustDataFiles, PairsAreTwoIssuesOfOneAuthorityCertificate) {
    for (int pair = 1; pair <= kEquivalentNamePairCount; ++pair) {
        const std::string prefix = "equivalent-" + std::to_string(pair);
        Identity first = ReadIdentity(prefix + "-first.pem", prefix + ".key");
        Identity second = ReadIdentity(prefix + "-second.pem", prefix + ".key");
        X509* a = first.certificate.Get();
        X509* b = second.certificate.Get();
        EXPECT_EQ(X509_check_private_key(b, first.key.Get()), 1) << prefix;
        EXPECT_EQ(ASN1_INTEGER_cmp(X509_get0_serialNumber(a), X509_get0_serialNumber(b)), 0);
        EXPECT_EQ(ASN1_TIME_compare(X509_get0_notBefore(a), X509_get0_notBefore(b)), 0);
        EXPECT_LT(ASN1_TIME_compare(X509_get0_notAfter(a), X509_get0_notAfter(b)), 0);
        EXPECT_NE(X509_NAME_cmp(X509_get_subject_name(a), X509_get_subject_name(b)), 0);
        EXPECT_EQ(X509_check_ca(a), 1);
        // Each pair is its own authority.
        const std::string next =
            "equivalent-" + std::to_string(pair % kEquivalentNamePairCount + 1);
        Identity other = ReadIdentity(next + "-first.pem", next + ".key");
        EXPECT_NE(
            X509_NAME_cmp(X509_get_subject_name(a), X509_get_subject_name(other.certificate.Get())),
            0);
    }
}

} // namespace
