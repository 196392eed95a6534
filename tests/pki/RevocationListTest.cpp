#include "support/pki/RevocationList.h"

#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/Der.h"
#include "support/pki/PkiError.h"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

namespace {

using namespace testing_support::pki;
using testing_support::OpenSSL;
using testing_support::TemporaryDirectory;

TEST(IssueRevocationList, OpenSSLChecksItsSignatureAgainstTheIssuerOnly) {
    Identity issuer = MakeRoot(CommonName("Issuer"));
    // Same name, another key: found as the issuer, but its key does not verify the list.
    Identity impostor = MakeRoot(CommonName("Issuer"));
    RevocationList list = IssueRevocationList({}, issuer);
    TemporaryDirectory files;
    std::string crl = files.Put("list.pem", list.Pem());
    auto good = OpenSSL({"crl", "-in", crl, "-noout", "-CAfile",
                         files.Put("issuer.pem", issuer.certificate.Pem())});
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.output, "verify OK\n");
    auto bad = OpenSSL({"crl", "-in", crl, "-noout", "-CAfile",
                        files.Put("impostor.pem", impostor.certificate.Pem())});
    EXPECT_NE(bad.output.find("verify failure"), std::string::npos) << bad.output;
}

TEST(IssueRevocationList, OpenSSLFindsTheListedCertificatesRevoked) {
    Identity issuer = MakeRoot(CommonName("Issuer"));
    Identity revoked = MakeLeaf(issuer, CommonName("Revoked"));
    Identity kept = MakeLeaf(issuer, CommonName("Kept"));
    RevocationListSpec spec;
    spec.revoked = {{.serial = Serial::Of(12345)},
                    {.serial = revoked.certificate.SerialNumber(), .reason = 1}};
    TemporaryDirectory files;
    std::string root = files.Put("issuer.pem", issuer.certificate.Pem());
    std::string crl = files.Put("list.pem", IssueRevocationList(spec, issuer).Pem());
    auto verify = [&](const Identity& leaf) {
        return OpenSSL({"verify", "-crl_check", "-CAfile", root, "-CRLfile", crl,
                        files.Put("leaf.pem", leaf.certificate.Pem())});
    };
    auto result = verify(revoked);
    EXPECT_NE(result.output.find("certificate revoked"), std::string::npos) << result.output;
    result = verify(kept);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(IssueRevocationList, EntriesDatesAndExtensionsAsChosen) {
    Identity issuer = MakeRoot(CommonName("Issuer"));
    RevocationListSpec spec;
    spec.lastUpdate = Time::UtcText("250101000000Z");
    spec.nextUpdate = Time::GeneralizedText("20500101000000Z");
    spec.revoked = {
        {.serial = Serial::Of(0x30), .revocationDate = Time::UtcText("240101000000Z")},
        {.serial = Serial::Of(0), .reason = 4},
        {.serial = Serial{std::string(20, '\x11')},
         .extensions = {{"1.3.6.1.4.1.21299.60", der::Null(), true}}},
        {.serial = Serial::Of(0x10)},
    };
    spec.number = Serial::Of(7);
    spec.extensions = {{"1.3.6.1.4.1.21299.61", der::OctetString("x"), true}};
    RevocationList list = IssueRevocationList(spec, issuer);

    TemporaryDirectory files;
    auto text =
        OpenSSL({"crl", "-in", files.Put("list.pem", list.Pem()), "-noout", "-text"}).output;
    const char* shown[] = {
        "Last Update: Jan  1 00:00:00 2025 GMT",
        "Next Update: Jan  1 00:00:00 2050 GMT",
        "X509v3 CRL Number: \n                7",
        "1.3.6.1.4.1.21299.61: critical",
        "Serial Number: 30\n        Revocation Date: Jan  1 00:00:00 2024 GMT",
        "Serial Number: 00",
        "X509v3 CRL Reason Code: \n                Superseded",
        "Serial Number: 1111111111111111111111111111111111111111",
        "1.3.6.1.4.1.21299.60: critical",
        "Serial Number: 10",
    };
    std::size_t at = 0;
    for (const char* expected : shown) {
        // In this order: entries are kept as given, not sorted.
        std::size_t found = text.find(expected, at);
        ASSERT_NE(found, std::string::npos) << expected << "\n" << text;
        at = found;
    }
    EXPECT_EQ(ASN1_STRING_type(X509_CRL_get0_nextUpdate(list.Get())), V_ASN1_GENERALIZEDTIME);
}

TEST(IssueRevocationList, KeyIdentifierNamesTheIssuersKey) {
    Identity issuer = MakeRoot(CommonName("Issuer"));
    RevocationList list = IssueRevocationList({}, issuer);
    auto* keyId = static_cast<AUTHORITY_KEYID*>(
        X509_CRL_get_ext_d2i(list.Get(), NID_authority_key_identifier, nullptr, nullptr));
    ASSERT_NE(keyId, nullptr);
    EXPECT_EQ(
        ASN1_OCTET_STRING_cmp(keyId->keyid, X509_get0_subject_key_id(issuer.certificate.Get())), 0);
    AUTHORITY_KEYID_free(keyId);

    RevocationListSpec bare;
    bare.authorityKeyIdentifier = false;
    bare.nextUpdate.reset();
    RevocationList without = IssueRevocationList(bare, issuer);
    EXPECT_EQ(X509_CRL_get_ext_count(without.Get()), 0);
    EXPECT_EQ(X509_CRL_get0_nextUpdate(without.Get()), nullptr);
}

TEST(RevocationList, PemAndDerRoundTrip) {
    RevocationList list = IssueRevocationList({}, MakeRoot(CommonName("Issuer")));
    EXPECT_EQ(RevocationList::FromPem(list.Pem()).Der(), list.Der());
    EXPECT_EQ(RevocationList::FromDer(list.Der()).Der(), list.Der());
    EXPECT_THROW(RevocationList::FromDer("no list"), PkiError);
}

} // namespace
