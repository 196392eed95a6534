#include "support/pki/Certificate.h"

#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/Der.h"
#include "support/pki/PkiError.h"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

namespace {

using namespace testing_support::pki;
using std::chrono::days;
using testing_support::OpenSSL;
using testing_support::TemporaryDirectory;

std::string Bytes(const ASN1_STRING* string) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)),
                       static_cast<std::size_t>(ASN1_STRING_length(string)));
}

// `openssl verify` of `leaf` against `root`, with `chain` as untrusted intermediates.
testing_support::ProgramRun Verify(const Certificate& root, const std::vector<Certificate>& chain,
                                   const Certificate& leaf,
                                   const std::vector<std::string>& options = {}) {
    TemporaryDirectory files;
    std::string intermediates;
    for (const auto& certificate : chain)
        intermediates += certificate.Pem();
    std::vector<std::string> arguments = {"verify", "-CAfile", files.Put("root.pem", root.Pem())};
    if (!chain.empty()) {
        arguments.push_back("-untrusted");
        arguments.push_back(files.Put("chain.pem", intermediates));
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(files.Put("leaf.pem", leaf.Pem()));
    return OpenSSL(arguments);
}

TEST(IssueCertificate, ChainsVerifyWithOpenSSL) {
    for (KeyType type : {KeyType::P256, KeyType::Rsa2048}) {
        Identity root = MakeRoot(CommonName("Root"), Key::Pooled(type, 0));
        Identity ca = MakeAuthority(root, CommonName("Intermediate"), Key::Pooled(type, 1));
        Identity leaf = MakeLeaf(ca, CommonName("Leaf"), Key::Pooled(type, 2));
        auto result = Verify(root.certificate, {ca.certificate}, leaf.certificate);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("leaf.pem: OK"), std::string::npos) << result.output;
        // Without the intermediate the leaf has no issuer.
        EXPECT_NE(Verify(root.certificate, {}, leaf.certificate).exitCode, 0);
    }
}

TEST(IssueCertificate, ValidityPeriodsAsOpenSSLJudgesThem) {
    struct Case {
        const char* what;
        Time notBefore;
        Time notAfter;
        const char* verdict;
    };
    const Case cases[] = {
        {"current", Now() - days(1), Now() + days(1), "leaf.pem: OK"},
        {"expired", Now() - days(30), Now() - days(1), "certificate has expired"},
        {"future", Now() + days(1), Now() + days(30), "certificate is not yet valid"},
        {"beyond 2049", Now() - days(1), Seconds(std::chrono::seconds(2600000000)), "leaf.pem: OK"},
    };
    Identity root = MakeRoot(CommonName("Root"));
    for (const auto& c : cases) {
        CertificateSpec spec = LeafSpec(CommonName(c.what));
        spec.notBefore = c.notBefore;
        spec.notAfter = c.notAfter;
        Certificate leaf = IssueCertificate(spec, Key::Generate(), root);
        auto result = Verify(root.certificate, {}, leaf);
        EXPECT_NE(result.output.find(c.verdict), std::string::npos)
            << c.what << ": " << result.output;
    }
}

TEST(IssueCertificate, TimesAfter2049AreGeneralizedAndTextIsKeptAsGiven) {
    Identity root = MakeRoot(CommonName("Root"));
    CertificateSpec spec = LeafSpec(CommonName("Leaf"));
    spec.notBefore = Time::UtcText("491231235959Z");
    spec.notAfter = Seconds(std::chrono::seconds(2600000000)); // 2052
    Certificate leaf = IssueCertificate(spec, Key::Generate(), root);
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notBefore(leaf.Get())), V_ASN1_UTCTIME);
    EXPECT_EQ(Bytes(X509_get0_notBefore(leaf.Get())), "491231235959Z");
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(leaf.Get())), V_ASN1_GENERALIZEDTIME);
    EXPECT_EQ(Bytes(X509_get0_notAfter(leaf.Get())), "20520522141320Z");
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

TEST(IssueCertificate, SerialsOfEveryWidth) {
    struct Case {
        Serial serial;
        std::string shown; // by `openssl x509 -serial`
        int contentBytes;  // of the DER INTEGER
    };
    const std::string twenty7F(20, '\x7F');
    const std::string twentyFF(20, '\xFF');
    const std::string twentyFour01(24, '\x01');
    const Case cases[] = {
        {Serial::Of(0), "00", 1},
        {Serial{std::string(2, '\0')}, "00", 1},
        {Serial::Of(1), "01", 1},
        {Serial::Of(0x80), "80", 2},
        {Serial{twenty7F}, Hex(twenty7F), 20},
        {Serial{twentyFF}, Hex(twentyFF), 21},
        {Serial{twentyFour01}, Hex(twentyFour01), 24},
        {Serial{"\x01", true}, "-01", 1},
    };
    Identity root = MakeRoot(CommonName("Root"));
    TemporaryDirectory files;
    for (const auto& c : cases) {
        CertificateSpec spec = LeafSpec(CommonName("Leaf"));
        spec.serial = c.serial;
        Certificate leaf = IssueCertificate(spec, Key::Generate(), root);
        const ASN1_INTEGER* serial = X509_get0_serialNumber(leaf.Get());
        unsigned char* der = nullptr;
        int size = i2d_ASN1_INTEGER(serial, &der);
        ASSERT_GT(size, 2);
        EXPECT_EQ(der[1], c.contentBytes) << c.shown;
        OPENSSL_free(der);
        Serial read = leaf.SerialNumber();
        std::size_t significant = c.serial.magnitude.find_first_not_of('\0');
        EXPECT_EQ(read.magnitude, significant == std::string::npos
                                      ? std::string()
                                      : c.serial.magnitude.substr(significant));
        EXPECT_EQ(read.negative, c.serial.negative);
        auto result =
            OpenSSL({"x509", "-in", files.Put("leaf.pem", leaf.Pem()), "-noout", "-serial"});
        EXPECT_EQ(result.output, "serial=" + c.shown + "\n");
    }
}

TEST(IssueCertificate, ServerCertificateForLocalhostPassesOpenSSLsChecks) {
    Identity root = MakeRoot(CommonName("Root"));
    CertificateSpec spec = LeafSpec(CommonName("localhost"));
    spec.extendedKeyUsage = {"serverAuth"};
    spec.subjectAltNames = {DnsName("localhost"), IpAddress("127.0.0.1"), IpAddress("::1")};
    Certificate server = IssueCertificate(spec, Key::Generate(), root);
    for (const std::vector<std::string>& check :
         {std::vector<std::string>{"-purpose", "sslserver", "-verify_ip", "127.0.0.1"},
          {"-verify_ip", "::1"},
          {"-verify_hostname", "localhost"}}) {
        auto result = Verify(root.certificate, {}, server, check);
        EXPECT_EQ(result.exitCode, 0) << check.back() << ": " << result.output;
    }
    for (const std::vector<std::string>& check : {std::vector<std::string>{"-purpose", "sslclient"},
                                                  {"-verify_ip", "127.0.0.2"},
                                                  {"-verify_hostname", "example.org"}})
        EXPECT_NE(Verify(root.certificate, {}, server, check).exitCode, 0) << check.back();
}

TEST(IssueCertificate, ExtensionsAsChosen) {
    Identity root = MakeRoot(CommonName("Root"));
    CertificateSpec spec = AuthoritySpec(CommonName("CA"));
    spec.basicConstraints->pathLength = 0;
    spec.keyUsage = KeyUsage{KeyCertSign | DigitalSignature, false};
    spec.extendedKeyUsage = {"clientAuth", "1.3.6.1.4.1.21299.50"};
    spec.extensions = {{"1.3.6.1.4.1.21299.51", der::OctetString("value"), false}};
    Certificate ca = IssueCertificate(spec, Key::Generate(), root);
    TemporaryDirectory files;
    auto result = OpenSSL({"x509", "-in", files.Put("ca.pem", ca.Pem()), "-noout", "-text"});
    for (const char* shown :
         {"X509v3 Basic Constraints: critical\n                CA:TRUE, pathlen:0",
          "X509v3 Key Usage: \n                Digital Signature, Certificate Sign",
          "TLS Web Client Authentication, 1.3.6.1.4.1.21299.50",
          "1.3.6.1.4.1.21299.51: \n                ..value"})
        EXPECT_NE(result.output.find(shown), std::string::npos) << shown << "\n" << result.output;
}

TEST(IssueCertificate, AnUnknownCriticalExtensionFailsVerification) {
    Identity root = MakeRoot(CommonName("Root"));
    for (bool critical : {false, true}) {
        CertificateSpec spec = LeafSpec(CommonName("Leaf"));
        spec.extensions = {{"1.3.6.1.4.1.21299.52", der::Null(), critical}};
        auto result = Verify(root.certificate, {}, IssueCertificate(spec, Key::Generate(), root));
        EXPECT_EQ(result.exitCode != 0, critical) << result.output;
        if (critical) {
            EXPECT_NE(result.output.find("unhandled critical extension"), std::string::npos);
        }
    }
}

TEST(IssueCertificate, KeyIdentifiersTieTheChain) {
    Identity root = MakeRoot(CommonName("Root"));
    Identity leaf = MakeLeaf(root, CommonName("Leaf"));
    // The identifier is the SHA-1 of the key bits, as the library computes it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(X509_pubkey_digest(leaf.certificate.Get(), EVP_sha1(), digest, &length), 1);
    EXPECT_EQ(Bytes(X509_get0_subject_key_id(leaf.certificate.Get())),
              std::string(reinterpret_cast<const char*>(digest), length));
    EXPECT_EQ(Bytes(X509_get0_subject_key_id(leaf.certificate.Get())), leaf.key.Identifier());
    EXPECT_EQ(Bytes(X509_get0_authority_key_id(leaf.certificate.Get())),
              Bytes(X509_get0_subject_key_id(root.certificate.Get())));
    EXPECT_EQ(Bytes(X509_get0_authority_key_id(root.certificate.Get())), root.key.Identifier());

    CertificateSpec bare = LeafSpec(CommonName("Bare"));
    bare.keyIdentifiers = false;
    Certificate without = IssueCertificate(bare, Key::Generate(), root);
    EXPECT_EQ(X509_get0_subject_key_id(without.Get()), nullptr);
    EXPECT_EQ(X509_get0_authority_key_id(without.Get()), nullptr);
}

TEST(IssueCertificate, AChosenExtensionReplacesTheAutomaticOne) {
    Identity root = MakeRoot(CommonName("Root"));
    CertificateSpec spec = AuthoritySpec(CommonName("CA"));
    spec.extensions = {{"subjectKeyIdentifier", der::OctetString("chosen id")},
                       {"1.3.6.1.4.1.21299.53", der::Null()},
                       {"1.3.6.1.4.1.21299.53", der::Null()}};
    Key caKey = Key::Generate();
    Identity ca{IssueCertificate(spec, caKey, root), caKey};
    EXPECT_EQ(X509_get_ext_count(ca.certificate.Get()), 6);
    EXPECT_EQ(X509_get_ext_by_NID(ca.certificate.Get(), NID_subject_key_identifier, 2), -1);
    EXPECT_EQ(Bytes(X509_get0_subject_key_id(ca.certificate.Get())), "chosen id");
    // Certificates it issues name the identifier it declares.
    Identity leaf = MakeLeaf(ca, CommonName("Leaf"));
    EXPECT_EQ(Bytes(X509_get0_authority_key_id(leaf.certificate.Get())), "chosen id");
}

TEST(IssueCertificate, AChosenIssuerNameBreaksTheChain) {
    Identity root = MakeRoot(CommonName("Root"));
    CertificateSpec spec = LeafSpec(CommonName("Leaf"));
    spec.issuerName = CommonName("Someone Else");
    Certificate leaf = IssueCertificate(spec, Key::Generate(), root);
    EXPECT_EQ(NameText(X509_get_issuer_name(leaf.Get())), "CN=Someone Else");
    auto result = Verify(root.certificate, {}, leaf);
    EXPECT_NE(result.output.find("unable to get local issuer certificate"), std::string::npos)
        << result.output;
}

TEST(IssueCertificate, VersionOneAndOtherDigests) {
    Identity root = MakeRoot(CommonName("Root"), Key::Pooled(KeyType::Rsa2048));
    CertificateSpec spec;
    spec.subject = CommonName("Old");
    spec.version = 1;
    spec.keyIdentifiers = false;
    spec.digest = "sha1";
    Certificate old = IssueCertificate(spec, Key::Generate(), root);
    EXPECT_EQ(X509_get_version(old.Get()), 0);
    EXPECT_EQ(X509_get_signature_nid(old.Get()), NID_sha1WithRSAEncryption);
    EXPECT_EQ(Verify(root.certificate, {}, old).exitCode, 0);
}

TEST(Certificate, PemAndDerRoundTrip) {
    Identity root = MakeRoot(CommonName("Root"));
    Identity leaf = MakeLeaf(root, CommonName("Leaf"));
    EXPECT_EQ(Certificate::FromPem(leaf.certificate.Pem()).Der(), leaf.certificate.Der());
    EXPECT_EQ(Certificate::FromDer(leaf.certificate.Der()).Der(), leaf.certificate.Der());
    auto both = CertificatesFromPem(leaf.certificate.Pem() + root.certificate.Pem());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].Der(), root.certificate.Der());
    EXPECT_THROW(Certificate::FromDer("not a certificate"), PkiError);
    EXPECT_THROW(Certificate::FromPem("not a certificate"), PkiError);
}

} // namespace
