#include "crypto/trust/CustomObjectRegistry.h"

#include "crypto/TestPKI.h"
#include "support/pki/PKCS7Signature.h"

#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <string>

namespace {

namespace pki = testing_support::pki;

std::string Dotted(int nid) {
    char text[80];
    OBJ_obj2txt(text, sizeof text, OBJ_nid2obj(nid), 1);
    return text;
}

TEST(CustomObjectRegistry, TheSystemsIdentifiersAreRegisteredOnce) {
    UseNormalCrypto();
    struct Case {
        int (*get)();
        const char* oid;
        const char* shortName;
        const char* longName;
    };
    const Case cases[] = {
        {GetIndirectRevocationListNID, "1.3.6.1.4.1.21299.4", "zel indirect revocation list",
         "ZEL Indirect Revocation List"},
        {GetCRLSupportingCertificatesNID, "1.3.6.1.4.1.21299.7", "zel crl supporting certificates",
         "ZEL CRL Supporting Certificates"},
    };
    for (const auto& c : cases) {
        const int nid = c.get();
        EXPECT_NE(nid, NID_undef) << c.oid;
        EXPECT_EQ(c.get(), nid);
        EXPECT_EQ(Dotted(nid), c.oid);
        EXPECT_STREQ(OBJ_nid2sn(nid), c.shortName);
        EXPECT_STREQ(OBJ_nid2ln(nid), c.longName);
        // Identifiers read from data find the registered object.
        EXPECT_EQ(OBJ_txt2nid(c.oid), nid);
    }
    EXPECT_NE(GetIndirectRevocationListNID(), GetCRLSupportingCertificatesNID());
}

// A new object of the test's own, 1.3.6.1.4.1.21299.<last>, kept for the process.
const ASN1_OBJECT* TestObject(unsigned char last, const char* name) {
    const unsigned char content[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xA6, 0x33, last};
    return ASN1_OBJECT_create(OBJ_new_nid(1), const_cast<unsigned char*>(content), sizeof content,
                              name, name);
}

TEST(CustomObjectRegistry, AnObjectIsAddedOnceByItsRecord) {
    UseNormalCrypto();
    const ASN1_OBJECT* object = TestObject(0x7F, "zel test object");
    ASSERT_NE(object, nullptr);
    const int nid = RegisterCustomObject(object);
    EXPECT_EQ(RegisterCustomObject(object), nid);
    EXPECT_EQ(OBJ_txt2nid("1.3.6.1.4.1.21299.127"), nid);
    EXPECT_EQ(OBJ_sn2nid("zel test object"), nid);
}

TEST(CustomObjectRegistry, TheMultipleSignaturesAttributeIsFoundUnderTheLibrarysName) {
    UseNormalCrypto();
    const int nid = GetMultipleSignaturesAttributeNID();
    EXPECT_EQ(Dotted(nid), pki::kMultipleSignaturesOid);
    EXPECT_EQ(nid, NID_id_smime_aa_signatureType); // what OpenSSL 3 calls it

    pki::Identity root = pki::MakeRoot(pki::CommonName("Root"));
    pki::Identity signer = pki::MakeLeaf(root, pki::CommonName("Signer"));
    pki::PKCS7SignatureSpec spec;
    spec.signers.push_back({.identity = signer, .multipleSignatures = {{.signer = 0}}});
    pki::PKCS7Signature signature = pki::SignPKCS7("content", spec);
    PKCS7_SIGNER_INFO* info = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signature.Get()), 0);
    EXPECT_NE(PKCS7_get_signed_attribute(info, nid), nullptr);
}

TEST(CustomObjectRegistry, ExtensionTypesAreAddedWithTheirNID) {
    UseNormalCrypto();
    const int nid = RegisterCustomObject(TestObject(0x7E, "zel test extension"));
    static X509V3_EXT_METHOD method = *X509V3_EXT_get_nid(NID_subject_key_identifier);
    method.ext_nid = nid;
    EXPECT_EQ(X509V3_EXT_get_nid(nid), nullptr);
    EXPECT_EQ(RegisterX509ExtensionType(&method), nid);
    EXPECT_EQ(X509V3_EXT_get_nid(nid), &method);
}

} // namespace
