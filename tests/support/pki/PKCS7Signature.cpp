#include "support/pki/PKCS7Signature.h"

#include "support/pki/Der.h"
#include "support/pki/OpenSSLHandles.h"

#include <openssl/pem.h>

namespace testing_support::pki {

using namespace detail;

namespace {

std::string Digest(std::string_view data, std::string_view digestName) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Check(EVP_Digest(data.data(), data.size(), digest, &length, DigestByName(digestName), nullptr),
          "hashing");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

void FlipLastBit(ASN1_STRING* value) {
    if (value->length > 0)
        value->data[value->length - 1] ^= 1;
}

bool IsMultipleSignatures(const X509_ATTRIBUTE* attribute) {
    auto object = ObjectFromText(kMultipleSignaturesOid);
    return OBJ_cmp(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attribute)),
                   object.get()) == 0;
}

void AddAttribute(PKCS7_SIGNER_INFO* info, const Attribute& attribute) {
    std::string der =
        der::Sequence({der::ObjectIdentifier(attribute.oid), der::SetOf(attribute.derValues)});
    AttributeHolder made(
        DecodeDer(d2i_X509_ATTRIBUTE, der, "making the attribute " + attribute.oid));
    if (!info->auth_attr)
        info->auth_attr = Check(sk_X509_ATTRIBUTE_new_null(), "making signed attributes");
    Check(sk_X509_ATTRIBUTE_push(info->auth_attr, made.get()), "adding a signed attribute");
    made.release();
}

void AddStandardAttributes(PKCS7_SIGNER_INFO* info, std::string_view content,
                           std::string_view digestName) {
    Check(PKCS7_add_attrib_content_type(info, OBJ_nid2obj(NID_pkcs7_data)),
          "adding the content type");
    TimeHolder now(Check(X509_gmtime_adj(nullptr, 0), "taking the time"));
    Check(PKCS7_add0_attrib_signing_time(info, now.get()), "adding the signing time");
    now.release();
    std::string digest = Digest(content, digestName);
    Check(PKCS7_add1_attrib_digest(info, reinterpret_cast<const unsigned char*>(digest.data()),
                                   static_cast<int>(digest.size())),
          "adding the message digest");
}

std::string AlgorithmDer(const X509_ALGOR* algorithm) {
    return EncodeDer(i2d_X509_ALGOR, algorithm, "encoding an algorithm");
}

// The attribute value of `reference`, from the named signer's attributes as they are now.
std::string MultipleSignaturesValue(const MultipleSignaturesReference& reference,
                                    const std::vector<PKCS7_SIGNER_INFO*>& infos) {
    if (reference.signer >= infos.size())
        throw PkiError("PKI builder: a multiple-signatures attribute names no signer");
    PKCS7_SIGNER_INFO* target = infos[reference.signer];
    std::vector<std::string> attributes;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(target->auth_attr); ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(target->auth_attr, i);
        if (!IsMultipleSignatures(attribute))
            attributes.push_back(EncodeDer(i2d_X509_ATTRIBUTE, attribute, "encoding an attribute"));
    }
    std::string hash = Digest(der::SetOf(attributes), reference.attributesDigest);
    if (reference.corruptHash)
        hash.back() = static_cast<char>(hash.back() ^ 1);
    std::string bodyHash = reference.bodyDigest ? der::DigestAlgorithm(*reference.bodyDigest)
                                                : AlgorithmDer(target->digest_alg);
    std::string signAlgorithm =
        reference.signatureAlgorithm
            ? der::Sequence({der::ObjectIdentifier(*reference.signatureAlgorithm), der::Null()})
            : AlgorithmDer(target->digest_enc_alg);
    return der::Sequence(
        {bodyHash, signAlgorithm,
         der::OctetString(der::Sequence(
             {der::DigestAlgorithm(reference.attributesDigest), der::OctetString(hash)}))});
}

// A signature over the content itself, as a signer without signed attributes makes it.
void SignContent(PKCS7_SIGNER_INFO* info, std::string_view content, const SignerSpec& signer) {
    Holder<EVP_MD_CTX, EVP_MD_CTX_free> context(Check(EVP_MD_CTX_new(), "signing"));
    Check(EVP_DigestSignInit(context.get(), nullptr, DigestByName(signer.digest), nullptr,
                             signer.identity.key.Get()),
          "signing");
    std::size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(content.data());
    Check(EVP_DigestSign(context.get(), nullptr, &size, data, content.size()), "signing");
    std::string signature(size, '\0');
    Check(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                         data, content.size()),
          "signing");
    Check(ASN1_OCTET_STRING_set(info->enc_digest,
                                reinterpret_cast<const unsigned char*>(signature.data()),
                                static_cast<int>(size)),
          "signing");
}

bool HoldsCertificate(PKCS7* signature, X509* certificate) {
    const STACK_OF(X509)* certificates = signature->d.sign->cert;
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        if (X509_cmp(sk_X509_value(certificates, i), certificate) == 0)
            return true;
    }
    return false;
}

} // namespace

PKCS7Signature::PKCS7Signature(PKCS7* signature) : signature_(signature, PKCS7_free) {}

PKCS7Signature PKCS7Signature::FromDer(std::string_view der) {
    return PKCS7Signature(DecodeDer(d2i_PKCS7, der, "reading a DER PKCS7"));
}

std::string PKCS7Signature::Der() const {
    return EncodeDer(i2d_PKCS7, Get(), "encoding a PKCS7");
}

std::string PKCS7Signature::Pem() const {
    return EncodePem(PEM_write_bio_PKCS7, Get(), "writing a PEM PKCS7");
}

PKCS7Signature SignPKCS7(std::string_view content, const PKCS7SignatureSpec& spec) {
    Holder<PKCS7, PKCS7_free> holder(Check(PKCS7_new(), "making a PKCS7"));
    PKCS7* signature = holder.get();
    Check(PKCS7_set_type(signature, NID_pkcs7_signed), "making signed data");
    Check(PKCS7_content_new(signature, NID_pkcs7_data), "making signed data");

    std::vector<PKCS7_SIGNER_INFO*> infos; // owned by the signature
    for (const auto& signer : spec.signers) {
        X509* certificate = signer.identity.certificate.Get();
        infos.push_back(Check(PKCS7_add_signature(signature, certificate, signer.identity.key.Get(),
                                                  DigestByName(signer.digest)),
                              "adding a signer"));
        if (signer.includeCertificate && !HoldsCertificate(signature, certificate))
            Check(PKCS7_add_certificate(signature, certificate), "adding a certificate");
        if (signer.standardAttributes)
            AddStandardAttributes(infos.back(), content, signer.digest);
        for (const auto& attribute : signer.extraAttributes)
            AddAttribute(infos.back(), attribute);
    }
    // Every value first, so that each hashes the attributes as they are without any of them.
    std::vector<std::vector<std::string>> values(spec.signers.size());
    for (std::size_t i = 0; i < spec.signers.size(); ++i) {
        for (const auto& reference : spec.signers[i].multipleSignatures)
            values[i].push_back(MultipleSignaturesValue(reference, infos));
    }
    for (std::size_t i = 0; i < spec.signers.size(); ++i) {
        for (auto& value : values[i])
            AddAttribute(infos[i], {kMultipleSignaturesOid, {std::move(value)}});
    }
    for (std::size_t i = 0; i < spec.signers.size(); ++i) {
        if (sk_X509_ATTRIBUTE_num(infos[i]->auth_attr) > 0)
            Check(PKCS7_SIGNER_INFO_sign(infos[i]), "signing the attributes");
        else
            SignContent(infos[i], content, spec.signers[i]);
        if (spec.signers[i].corruptSignature)
            FlipLastBit(infos[i]->enc_digest);
    }

    for (const auto& certificate : spec.certificates)
        Check(PKCS7_add_certificate(signature, certificate.Get()), "adding a certificate");
    for (const auto& list : spec.revocationLists)
        Check(PKCS7_add_crl(signature, list.Get()), "adding a revocation list");
    if (spec.detached) {
        Check(PKCS7_set_detached(signature, 1), "detaching the content");
    } else {
        ASN1_OCTET_STRING* data = signature->d.sign->contents->d.data;
        Check(ASN1_OCTET_STRING_set(data, reinterpret_cast<const unsigned char*>(content.data()),
                                    static_cast<int>(content.size())),
              "embedding the content");
    }
    return PKCS7Signature::FromDer(EncodeDer(i2d_PKCS7, signature, "encoding a PKCS7"));
}

PKCS7Signature SignPKCS7(std::string_view content, const Identity& signer,
                         std::string_view digest) {
    PKCS7SignatureSpec spec;
    spec.signers.push_back({.identity = signer, .digest = std::string(digest)});
    return SignPKCS7(content, spec);
}

} // namespace testing_support::pki
