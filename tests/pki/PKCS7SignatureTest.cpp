#include "support/pki/PKCS7Signature.h"

#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/Der.h"
#include "support/pki/FileBytes.h"
#include "support/pki/PkiError.h"

#include <gtest/gtest.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace {

using namespace testing_support::pki;
using testing_support::OpenSSL;
using testing_support::ProgramRun;
using testing_support::TemporaryDirectory;

const std::string kContent = "Content-Type: text/plain\r\n\r\nsigned text\r\n";

// `openssl smime -verify` of a detached signature over `content`, trusting the certificates of
// `trusted` (PEM).
ProgramRun SmimeVerify(const PKCS7Signature& signature, const std::string& content,
                       const std::string& trusted, const std::vector<std::string>& options = {}) {
    TemporaryDirectory files;
    std::vector<std::string> arguments = {"smime",
                                          "-verify",
                                          "-binary",
                                          "-inform",
                                          "DER",
                                          "-in",
                                          files.Put("signature.der", signature.Der()),
                                          "-content",
                                          files.Put("content", content),
                                          "-CAfile",
                                          files.Put("trusted.pem", trusted),
                                          "-out",
                                          "/dev/null"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return OpenSSL(arguments);
}

bool Verified(const ProgramRun& result) {
    return result.exitCode == 0 && result.output == "Verification successful\n";
}

struct Chain {
    Identity root;
    Identity ca;
    Identity signer;
};

// RSA chains take their keys from the pool, three from `firstKey` on.
Chain MakeChain(KeyType type = KeyType::P256, unsigned firstKey = 0) {
    auto key = [&](unsigned index) {
        return type == KeyType::P256 ? Key::Generate() : Key::Pooled(type, firstKey + index);
    };
    Identity root = MakeRoot(CommonName("Root"), key(0));
    Identity ca = MakeAuthority(root, CommonName("Registrar"), key(1));
    return {root, ca, MakeLeaf(ca, CommonName("Signer"), key(2))};
}

PKCS7SignatureSpec OneSigner(const Chain& chain, std::string digest = "sha256") {
    PKCS7SignatureSpec spec;
    spec.signers.push_back({.identity = chain.signer, .digest = std::move(digest)});
    spec.certificates = {chain.ca.certificate};
    return spec;
}

TEST(SignPKCS7, OpenSSLVerifiesEachKeyAndDigest) {
    struct Case {
        KeyType key;
        const char* digest;
        bool standardAttributes;
    };
    const Case cases[] = {
        {KeyType::P256, "sha256", true},     {KeyType::P256, "sha384", true},
        {KeyType::P256, "sha1", false},      {KeyType::Rsa2048, "sha256", true},
        {KeyType::Rsa2048, "sha1", true},    {KeyType::Rsa2048, "sha512", true},
        {KeyType::Rsa2048, "sha224", true},  {KeyType::Rsa2048, "md5", true},
        {KeyType::Rsa2048, "sha256", false},
    };
    Chain p256 = MakeChain(KeyType::P256);
    Chain rsa = MakeChain(KeyType::Rsa2048);
    for (const auto& c : cases) {
        const Chain& chain = c.key == KeyType::P256 ? p256 : rsa;
        PKCS7SignatureSpec spec = OneSigner(chain, c.digest);
        spec.signers[0].standardAttributes = c.standardAttributes;
        PKCS7Signature signature = SignPKCS7(kContent, spec);
        PKCS7_SIGNER_INFO* info =
            sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signature.Get()), 0);
        const ASN1_OBJECT* digest = nullptr;
        X509_ALGOR_get0(&digest, nullptr, nullptr, info->digest_alg);
        EXPECT_EQ(OBJ_obj2nid(digest), EVP_MD_get_type(EVP_get_digestbyname(c.digest))) << c.digest;
        EXPECT_EQ(info->auth_attr ? sk_X509_ATTRIBUTE_num(info->auth_attr) : 0,
                  c.standardAttributes ? 3 : 0);
        EXPECT_TRUE(PKCS7_ctrl(signature.Get(), PKCS7_OP_GET_DETACHED_SIGNATURE, 0, nullptr));
        auto result = SmimeVerify(signature, kContent, chain.root.certificate.Pem());
        EXPECT_TRUE(Verified(result)) << c.digest << ": " << result.output;
    }
}

TEST(SignPKCS7, TamperingIsFound) {
    Chain chain = MakeChain();
    PKCS7Signature signature = SignPKCS7(kContent, OneSigner(chain));
    EXPECT_FALSE(Verified(SmimeVerify(signature, kContent + "x", chain.root.certificate.Pem())));
    EXPECT_FALSE(
        Verified(SmimeVerify(signature, kContent, MakeRoot(CommonName("Root")).certificate.Pem())));

    for (KeyType type : {KeyType::P256, KeyType::Rsa2048}) {
        Chain other = MakeChain(type, 3);
        PKCS7SignatureSpec spec = OneSigner(other);
        spec.signers[0].corruptSignature = true;
        auto result =
            SmimeVerify(SignPKCS7(kContent, spec), kContent, other.root.certificate.Pem());
        EXPECT_NE(result.output.find("signature failure"), std::string::npos) << result.output;
    }
}

TEST(SignPKCS7, CertificatesAreEmbeddedAsChosen) {
    Chain chain = MakeChain();
    PKCS7SignatureSpec spec = OneSigner(chain);
    spec.certificates.clear();
    auto result = SmimeVerify(SignPKCS7(kContent, spec), kContent, chain.root.certificate.Pem());
    EXPECT_NE(result.output.find("unable to get local issuer certificate"), std::string::npos)
        << result.output;

    // The signer's certificate given by the verifier instead.
    spec = OneSigner(chain);
    spec.signers[0].includeCertificate = false;
    PKCS7Signature bare = SignPKCS7(kContent, spec);
    EXPECT_EQ(sk_X509_num(bare.Get()->d.sign->cert), 1);
    EXPECT_FALSE(Verified(SmimeVerify(bare, kContent, chain.root.certificate.Pem())));
    TemporaryDirectory files;
    EXPECT_TRUE(Verified(
        SmimeVerify(bare, kContent, chain.root.certificate.Pem(),
                    {"-certfile", files.Put("signer.pem", chain.signer.certificate.Pem())})));
}

TEST(SignPKCS7, EmbeddedRevocationListsReachOpenSSL) {
    Chain chain = MakeChain();
    for (bool listed : {false, true}) {
        RevocationListSpec listSpec;
        if (listed)
            listSpec.revoked = {{.serial = chain.signer.certificate.SerialNumber()}};
        PKCS7SignatureSpec spec = OneSigner(chain);
        // The CA's list for the signer, the root's for the CA.
        spec.revocationLists = {IssueRevocationList(listSpec, chain.ca),
                                IssueRevocationList({}, chain.root)};
        PKCS7Signature signature = SignPKCS7(kContent, spec);
        EXPECT_EQ(sk_X509_CRL_num(signature.Get()->d.sign->crl), 2);
        auto result =
            SmimeVerify(signature, kContent, chain.root.certificate.Pem(), {"-crl_check_all"});
        EXPECT_EQ(Verified(result), !listed) << result.output;
        if (listed) {
            EXPECT_NE(result.output.find("certificate revoked"), std::string::npos)
                << result.output;
        }
    }
}

TEST(SignPKCS7, SeveralSignersEachCount) {
    Chain first = MakeChain();
    Chain second = MakeChain(KeyType::Rsa2048, 3);
    for (bool corruptSecond : {false, true}) {
        PKCS7SignatureSpec spec = OneSigner(first);
        spec.signers.push_back(
            {.identity = second.signer, .digest = "sha1", .corruptSignature = corruptSecond});
        spec.certificates.push_back(second.ca.certificate);
        PKCS7Signature signature = SignPKCS7(kContent, spec);
        EXPECT_EQ(sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(signature.Get())), 2);
        EXPECT_EQ(sk_X509_num(signature.Get()->d.sign->cert), 4);
        // Both roots trusted: openssl wants every signer good.
        auto result = SmimeVerify(signature, kContent,
                                  first.root.certificate.Pem() + second.root.certificate.Pem());
        EXPECT_EQ(Verified(result), !corruptSecond) << result.output;
    }
}

TEST(SignPKCS7, EmbeddedContentAndPem) {
    Chain chain = MakeChain();
    PKCS7SignatureSpec spec = OneSigner(chain);
    spec.detached = false;
    PKCS7Signature signature = SignPKCS7(kContent, spec);
    EXPECT_FALSE(PKCS7_ctrl(signature.Get(), PKCS7_OP_GET_DETACHED_SIGNATURE, 0, nullptr));
    TemporaryDirectory files;
    auto result =
        OpenSSL({"smime", "-verify", "-binary", "-inform", "PEM", "-in",
                 files.Put("signature.pem", signature.Pem()), "-CAfile",
                 files.Put("root.pem", chain.root.certificate.Pem()), "-out", (files / "content")});
    EXPECT_EQ(result.output, "Verification successful\n");
    EXPECT_EQ(ReadFileBytes((files / "content")), kContent);
    EXPECT_EQ(PKCS7Signature::FromDer(signature.Der()).Der(), signature.Der());
    EXPECT_THROW(PKCS7Signature::FromDer("no signature"), PkiError);
}

TEST(SignPKCS7, ExtraAttributesAreSignedAsGiven) {
    Chain chain = MakeChain();
    PKCS7SignatureSpec spec = OneSigner(chain);
    spec.signers[0].extraAttributes = {
        {"1.3.6.1.4.1.21299.70", {der::OctetString("one"), der::Null()}}};
    PKCS7Signature signature = SignPKCS7(kContent, spec);
    PKCS7_SIGNER_INFO* info = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signature.Get()), 0);
    auto object = OBJ_txt2obj("1.3.6.1.4.1.21299.70", 1);
    int index = X509at_get_attr_by_OBJ(info->auth_attr, object, -1);
    ASN1_OBJECT_free(object);
    ASSERT_GE(index, 0);
    EXPECT_EQ(X509_ATTRIBUTE_count(X509at_get_attr(info->auth_attr, index)), 2);
    EXPECT_TRUE(Verified(SmimeVerify(signature, kContent, chain.root.certificate.Pem())));
}

// A multiple-signatures value taken apart with the library's generic decoder.
struct DecodedReference {
    std::string bodyHashAlgorithm; // DER
    std::string signatureAlgorithm;
    std::string hashAlgorithm;
    std::string hash;
};

std::string TypeBytes(const ASN1_TYPE* type) {
    const ASN1_STRING* string = type->value.asn1_string;
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)),
                       static_cast<std::size_t>(ASN1_STRING_length(string)));
}

std::vector<std::string> SequenceElements(const std::string& der, std::vector<int> types) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    ASN1_SEQUENCE_ANY* sequence =
        d2i_ASN1_SEQUENCE_ANY(nullptr, &bytes, static_cast<long>(der.size()));
    std::vector<std::string> elements;
    if (!sequence)
        return elements;
    for (int i = 0; i < sk_ASN1_TYPE_num(sequence); ++i) {
        const ASN1_TYPE* element = sk_ASN1_TYPE_value(sequence, i);
        if (static_cast<std::size_t>(i) < types.size() && element->type == types[i])
            elements.push_back(TypeBytes(element));
    }
    sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free);
    return elements;
}

// The signer with the digest. The encoding puts signers (and each signer's attributes) in DER
// order, so they are found by what they are, not by the order they were given in.
PKCS7_SIGNER_INFO* SignerWith(const PKCS7Signature& signature, const char* digest) {
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(signature.Get());
    for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(infos); ++i) {
        PKCS7_SIGNER_INFO* info = sk_PKCS7_SIGNER_INFO_value(infos, i);
        const ASN1_OBJECT* algorithm = nullptr;
        X509_ALGOR_get0(&algorithm, nullptr, nullptr, info->digest_alg);
        if (OBJ_obj2nid(algorithm) == EVP_MD_get_type(EVP_get_digestbyname(digest)))
            return info;
    }
    ADD_FAILURE() << "no signer with " << digest;
    return sk_PKCS7_SIGNER_INFO_value(infos, 0);
}

// The values of the multiple-signatures attributes of the signer with the digest.
std::vector<DecodedReference> References(const PKCS7Signature& signature, const char* digest) {
    PKCS7_SIGNER_INFO* info = SignerWith(signature, digest);
    ASN1_OBJECT* type = OBJ_txt2obj(kMultipleSignaturesOid, 1);
    std::vector<DecodedReference> references;
    for (int at = -1; (at = X509at_get_attr_by_OBJ(info->auth_attr, type, at)) >= 0;) {
        ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(X509at_get_attr(info->auth_attr, at), 0);
        if (!value || value->type != V_ASN1_SEQUENCE)
            continue;
        auto outer = SequenceElements(TypeBytes(value),
                                      {V_ASN1_SEQUENCE, V_ASN1_SEQUENCE, V_ASN1_OCTET_STRING});
        if (outer.size() != 3)
            continue;
        auto inner = SequenceElements(outer[2], {V_ASN1_SEQUENCE, V_ASN1_OCTET_STRING});
        if (inner.size() == 2)
            references.push_back({outer[0], outer[1], inner[0], inner[1]});
    }
    ASN1_OBJECT_free(type);
    return references;
}

std::string AlgorithmDer(const X509_ALGOR* algorithm) {
    unsigned char* der = nullptr;
    int size = i2d_X509_ALGOR(algorithm, &der);
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return bytes;
}

// The digest of a signer's signed attributes without its multiple-signatures ones, encoded by
// the library as PKCS7 signs them.
std::string AttributesDigest(const PKCS7Signature& signature, const char* signer,
                             const EVP_MD* digest) {
    PKCS7_SIGNER_INFO* info = SignerWith(signature, signer);
    STACK_OF(X509_ATTRIBUTE)* kept = sk_X509_ATTRIBUTE_new_null();
    ASN1_OBJECT* type = OBJ_txt2obj(kMultipleSignaturesOid, 1);
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(info->auth_attr); ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(info->auth_attr, i);
        if (OBJ_cmp(X509_ATTRIBUTE_get0_object(attribute), type) != 0)
            sk_X509_ATTRIBUTE_push(kept, attribute);
    }
    ASN1_OBJECT_free(type);
    unsigned char* der = nullptr;
    int size =
        ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(kept), &der, ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
    sk_X509_ATTRIBUTE_free(kept);
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(der, static_cast<std::size_t>(size), hash, &length, digest, nullptr);
    OPENSSL_free(der);
    return std::string(reinterpret_cast<const char*>(hash), length);
}

TEST(SignPKCS7, MultipleSignaturesAttributesHashTheNamedSigner) {
    Chain chain = MakeChain(KeyType::Rsa2048);
    PKCS7SignatureSpec spec;
    // One signer twice, with two digests, each naming the other: a dual signature.
    spec.signers.push_back(
        {.identity = chain.signer, .digest = "sha256", .multipleSignatures = {{.signer = 1}}});
    spec.signers.push_back(
        {.identity = chain.signer,
         .digest = "sha1",
         .multipleSignatures = {{.signer = 0, .attributesDigest = "sha1"}, {.signer = 1}}});
    spec.certificates = {chain.ca.certificate};
    PKCS7Signature signature = SignPKCS7(kContent, spec);
    EXPECT_EQ(sk_X509_num(signature.Get()->d.sign->cert), 2);

    auto first = References(signature, "sha256");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].bodyHashAlgorithm, AlgorithmDer(SignerWith(signature, "sha1")->digest_alg));
    EXPECT_EQ(first[0].bodyHashAlgorithm, der::DigestAlgorithm("sha1"));
    EXPECT_EQ(first[0].signatureAlgorithm,
              AlgorithmDer(SignerWith(signature, "sha1")->digest_enc_alg));
    EXPECT_EQ(first[0].hashAlgorithm, der::DigestAlgorithm("sha256"));
    EXPECT_EQ(first[0].hash, AttributesDigest(signature, "sha1", EVP_sha256()));

    auto second = References(signature, "sha1");
    ASSERT_EQ(second.size(), 2u);
    if (second[0].hashAlgorithm != der::DigestAlgorithm("sha1"))
        std::swap(second[0], second[1]);
    EXPECT_EQ(second[0].bodyHashAlgorithm, der::DigestAlgorithm("sha256"));
    EXPECT_EQ(second[0].hashAlgorithm, der::DigestAlgorithm("sha1"));
    EXPECT_EQ(second[0].hash, AttributesDigest(signature, "sha256", EVP_sha1()));
    EXPECT_EQ(second[1].hash, AttributesDigest(signature, "sha1", EVP_sha256())) << "itself";

    EXPECT_TRUE(Verified(SmimeVerify(signature, kContent, chain.root.certificate.Pem())));
}

TEST(SignPKCS7, MultipleSignaturesAttributesCanBeMadeWrong) {
    Chain chain = MakeChain();
    auto signWith = [&](MultipleSignaturesReference reference) {
        PKCS7SignatureSpec spec = OneSigner(chain);
        spec.signers[0].multipleSignatures = {reference};
        PKCS7Signature signature = SignPKCS7(kContent, spec);
        auto references = References(signature, "sha256");
        EXPECT_EQ(references.size(), 1u);
        return std::pair(signature, references.empty() ? DecodedReference{} : references[0]);
    };
    auto [corrupt, corruptReference] = signWith({.corruptHash = true});
    EXPECT_NE(corruptReference.hash, AttributesDigest(corrupt, "sha256", EVP_sha256()));
    EXPECT_EQ(corruptReference.hash.size(), 32u);

    auto [body, bodyReference] = signWith({.bodyDigest = "sha512"});
    EXPECT_EQ(bodyReference.bodyHashAlgorithm, der::DigestAlgorithm("sha512"));
    EXPECT_EQ(bodyReference.hash, AttributesDigest(body, "sha256", EVP_sha256()));

    auto [algorithm, algorithmReference] =
        signWith({.signatureAlgorithm = "sha256WithRSAEncryption"});
    EXPECT_EQ(algorithmReference.signatureAlgorithm,
              der::Sequence({der::ObjectIdentifier("sha256WithRSAEncryption"), der::Null()}));

    PKCS7SignatureSpec spec = OneSigner(chain);
    spec.signers[0].multipleSignatures = {{.signer = 1}};
    EXPECT_THROW(SignPKCS7(kContent, spec), PkiError);
}

} // namespace
