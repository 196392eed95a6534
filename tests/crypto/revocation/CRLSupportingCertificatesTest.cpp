#include "crypto/revocation/CRLSupportingCertificates.h"

#include "crypto/CertificateStack.h"
#include "crypto/TestPKI.h"
#include "support/pki/Der.h"
#include "support/pki/RevocationList.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace {

namespace pki = testing_support::pki;
namespace der = testing_support::pki::der;

constexpr const char* kSupportingCertificates = "1.3.6.1.4.1.21299.7";

struct Fixture : ::testing::Test {
    void SetUp() override { UseNormalCrypto(); }
    pki::Identity root = pki::MakeRoot(pki::CommonName("Root"));
    pki::Identity ca = pki::MakeAuthority(root, pki::CommonName("CA"));
    pki::Identity other = pki::MakeAuthority(root, pki::CommonName("Other"));

    pki::RevocationList ListWith(const std::string& value) {
        pki::RevocationListSpec spec;
        spec.extensions = {{kSupportingCertificates, value}};
        return pki::IssueRevocationList(spec, ca);
    }
};

std::vector<std::string> Ders(const AutoX509Stack& stack) {
    std::vector<std::string> ders;
    for (int i = 0; i < stack.Count(); ++i) {
        X509* certificate = sk_X509_value(stack.Get(), i);
        X509_up_ref(certificate);
        ders.push_back(pki::Certificate(certificate).Der());
    }
    return ders;
}

using CRLSupportingCertificatesTest = Fixture;

TEST_F(CRLSupportingCertificatesTest, DecodesTheCertificatesOfTheExtension) {
    const std::string value = der::SetOf({ca.certificate.Der(), other.certificate.Der()}, 0xA1);
    AutoX509Stack certificates = GetCRLSupportingCertificates(ListWith(value).Get());
    std::vector<std::string> expected = {ca.certificate.Der(), other.certificate.Der()};
    std::sort(expected.begin(), expected.end()); // DER order
    EXPECT_EQ(Ders(certificates), expected);

    // Encoding them again gives the same value.
    X509_EXTENSION* encoded =
        X509V3_EXT_i2d(RegisterCRLSupportingCertificatesExtension(), 0, certificates.Get());
    ASSERT_NE(encoded, nullptr);
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(encoded);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                          static_cast<std::size_t>(ASN1_STRING_length(data))),
              value);
    X509_EXTENSION_free(encoded);
}

TEST_F(CRLSupportingCertificatesTest, AnythingElseGivesNoCertificates) {
    const std::string certificate = ca.certificate.Der();
    const struct {
        const char* what;
        std::string value;
    } cases[] = {
        {"an empty set", der::SetOf({}, 0xA1)},
        {"a universal SET", der::SetOf({certificate}, 0x31)},
        {"another tag", der::SetOf({certificate}, 0xA0)},
        {"a primitive tag", der::Tlv(0x81, certificate)},
        {"indefinite length", std::string("\xA1\x80", 2) + certificate + std::string(2, '\0')},
        {"a cut certificate", der::Tlv(0xA1, certificate.substr(0, certificate.size() - 1))},
        {"bytes after a certificate", der::Tlv(0xA1, certificate + der::Null())},
        {"a length beyond the value", der::SetOf({certificate}, 0xA1).substr(0, 20)},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCRLSupportingCertificates(ListWith(c.value).Get()).Count(), 0) << c.what;
        EXPECT_EQ(ERR_peek_error(), 0u) << c.what;
    }
    EXPECT_EQ(GetCRLSupportingCertificates(pki::IssueRevocationList({}, ca).Get()).Count(), 0);
    EXPECT_THROW(GetCRLSupportingCertificates(nullptr), GetCRLSupportingCertificatesFailed);
}

} // namespace
