#include "crypto/pkcs7/MultipleSignaturesAttribute.h"

#include "SignedContent.h"
#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"
#include "crypto/pkcs7/PKCS7Signers.h"
#include "crypto/trust/EquivalentNamePairs.h"
#include "support/pki/Der.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

namespace {

namespace pki = testing_support::pki;
namespace der = testing_support::pki::der;

class MultipleSignaturesTest : public ::testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }

    pki::Identity root = pki::MakeRoot(pki::CommonName("Root"));
    pki::Identity signer = pki::MakeLeaf(root, pki::CommonName("Signer"));

    // A signature of `signers`; the multiple-signatures attributes of the signer with the digest
    // checked. (Signers are found by digest: the encoding puts them in DER order.)
    static void Check(const std::vector<pki::SignerSpec>& signers, int digest) {
        pki::PKCS7SignatureSpec spec;
        spec.signers = signers;
        AutoPKCS7 signature = ParsedSignature(pki::SignPKCS7("content", spec));
        STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(signature.get());
        for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(infos); ++i) {
            PKCS7_SIGNER_INFO* info = sk_PKCS7_SIGNER_INFO_value(infos, i);
            if (AlgorithmNID(info->digest_alg) == digest)
                return VerifyMultipleSignatures(signature.get(), info, {SHA1NID, SHA256NID});
        }
        FAIL() << "no signer with digest " << digest;
    }
};

// A signer with one attribute naming `reference`, and a second signature of the same signer.
std::vector<pki::SignerSpec> DualSignature(const pki::Identity& first, const pki::Identity& second,
                                           pki::MultipleSignaturesReference reference) {
    return {{.identity = first, .digest = "sha256", .multipleSignatures = {reference}},
            {.identity = second, .digest = "sha1", .multipleSignatures = {{.signer = 0}}}};
}

TEST_F(MultipleSignaturesTest, ASignatureNamedByItsDigestsAndAttributes) {
    struct Case {
        const char* what;
        pki::MultipleSignaturesReference reference;
        bool verifies;
    };
    const Case cases[] = {
        {"the other signature", {.signer = 1}, true},
        {"itself", {.signer = 0}, true},
        {"hashed with another digest", {.signer = 1, .attributesDigest = "sha384"}, true},
        {"a wrong hash", {.signer = 1, .corruptHash = true}, false},
        {"a body digest no signer has", {.signer = 1, .bodyDigest = "sha256"}, false},
        {"another signature algorithm",
         {.signer = 1, .signatureAlgorithm = "sha256WithRSAEncryption"},
         false},
        // Only SHA-1 and SHA-256 bodies are checked: anything else is passed over.
        {"an unchecked body digest",
         {.signer = 1, .bodyDigest = "sha512", .corruptHash = true},
         true},
    };
    for (const auto& c : cases) {
        auto check = [&] { Check(DualSignature(signer, signer, c.reference), SHA256NID); };
        if (c.verifies) {
            EXPECT_NO_THROW(check()) << c.what;
        } else {
            EXPECT_THROW(check(), VerifyMultiSignaturesFailed) << c.what;
            EXPECT_EQ(ERR_peek_error(), 0u) << c.what;
        }
    }
    EXPECT_NO_THROW(Check(DualSignature(signer, signer, {.signer = 1}), SHA1NID));
}

TEST_F(MultipleSignaturesTest, TheNamedSignerMustBeTheSameSignerByName) {
    // Another certificate of the same name (a re-issue) counts; a certificate of another name
    // does not, unless both names are the two issues of an equivalent pair.
    pki::Identity reissue = pki::MakeLeaf(root, pki::CommonName("Signer"));
    pki::Identity stranger = pki::MakeLeaf(root, pki::CommonName("Stranger"));
    EXPECT_NO_THROW(Check(DualSignature(signer, reissue, {.signer = 1}), SHA256NID));
    EXPECT_THROW(Check(DualSignature(signer, stranger, {.signer = 1}), SHA256NID),
                 VerifyMultiSignaturesFailed);

    const auto& pairs = GetEquivalentNamePairs();
    ASSERT_FALSE(pairs.empty());
    pki::Identity first =
        pki::MakeLeaf(root, pki::NameFromX509(X509_get_subject_name(pairs[0].first.get())));
    pki::Identity second =
        pki::MakeLeaf(root, pki::NameFromX509(X509_get_subject_name(pairs[0].second.get())));
    EXPECT_NO_THROW(Check(DualSignature(first, second, {.signer = 1}), SHA256NID));
    if (pairs.size() > 1) {
        pki::Identity otherPair =
            pki::MakeLeaf(root, pki::NameFromX509(X509_get_subject_name(pairs[1].second.get())));
        EXPECT_THROW(Check(DualSignature(first, otherPair, {.signer = 1}), SHA256NID),
                     VerifyMultiSignaturesFailed);
    }
}

TEST_F(MultipleSignaturesTest, ValuesThatDoNotDecodeAreRefused) {
    const std::string algorithm = der::DigestAlgorithm("sha256");
    const std::string inner = der::Sequence({algorithm, der::OctetString(std::string(32, 'h'))});
    struct Case {
        const char* what;
        std::string value;
        bool decodes;
    };
    const Case cases[] = {
        {"well formed", der::Sequence({algorithm, algorithm, der::OctetString(inner)}), true},
        {"a field after the hash",
         der::Sequence({algorithm, algorithm, der::OctetString(inner), der::Null()}), false},
        {"no hash", der::Sequence({algorithm, algorithm}), false},
        {"an algorithm that is no algorithm",
         der::Sequence({der::Null(), algorithm, der::OctetString(inner)}), false},
        {"an inner value that is no sequence",
         der::Sequence({algorithm, algorithm, der::OctetString(der::Null())}), false},
        {"an inner sequence without hash",
         der::Sequence({algorithm, algorithm, der::OctetString(der::Sequence({algorithm}))}),
         false},
        {"a value that is no sequence", der::OctetString(inner), false},
        {"a set instead", der::SetOf({algorithm, algorithm, der::OctetString(inner)}), false},
    };
    for (const auto& c : cases) {
        std::vector<pki::SignerSpec> signers = {
            {.identity = signer, .extraAttributes = {{pki::kMultipleSignaturesOid, {c.value}}}}};
        pki::PKCS7SignatureSpec spec;
        spec.signers = signers;
        AutoPKCS7 signature = ParsedSignature(pki::SignPKCS7("content", spec));
        PKCS7_SIGNER_INFO* info =
            sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(signature.get()), 0);
        X509_ATTRIBUTE* attribute = X509at_get_attr(
            info->auth_attr,
            X509at_get_attr_by_NID(info->auth_attr, NID_id_smime_aa_signatureType, -1));
        ASSERT_NE(attribute, nullptr) << c.what;
        if (c.decodes) {
            const MultipleSignaturesAttribute decoded =
                DecodeMultipleSignaturesAttribute(attribute);
            EXPECT_EQ(ASN1_STRING_length(decoded.hash.get()), 32) << c.what;
        } else {
            EXPECT_THROW(DecodeMultipleSignaturesAttribute(attribute),
                         DeserializePKCS7MultipleSignaturesAttributeFailed)
                << c.what;
            EXPECT_THROW(Check(signers, SHA256NID),
                         DeserializePKCS7MultipleSignaturesAttributeFailed)
                << c.what;
        }
    }
}

} // namespace
