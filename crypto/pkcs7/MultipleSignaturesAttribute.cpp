#include "crypto/pkcs7/MultipleSignaturesAttribute.h"

#include "crypto/OpenSSLError.h"
#include "crypto/pkcs7/PKCS7Signers.h"
#include "crypto/trust/CustomObjectRegistry.h"
#include "crypto/trust/EquivalentNamePairs.h"
#include "crypto/x509/X509Attributes.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <vector>

namespace {

// The content of the SEQUENCE at `position`, which must end exactly at `end`.
bool EnterSequence(const unsigned char*& position, const unsigned char*& end) {
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    const long available = end - position;
    if (ASN1_get_object(&position, &length, &tag, &tagClass, available) != V_ASN1_CONSTRUCTED ||
        tag != V_ASN1_SEQUENCE || tagClass != V_ASN1_UNIVERSAL)
        return false;
    end = position + length;
    return true;
}

template <typename Holder, typename Decode>
bool DecodeField(Holder& holder, Decode decode, const unsigned char*& position,
                 const unsigned char* end) {
    holder.reset(decode(nullptr, &position, end - position));
    return holder != nullptr;
}

bool DecodeValue(const ASN1_STRING* value, MultipleSignaturesAttribute& decoded) {
    const unsigned char* position = ASN1_STRING_get0_data(value);
    const unsigned char* end = position + ASN1_STRING_length(value);
    OpenSSLHolder<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free> inner;
    if (!EnterSequence(position, end) ||
        !DecodeField(decoded.bodyHashAlgorithm, d2i_X509_ALGOR, position, end) ||
        !DecodeField(decoded.signatureAlgorithm, d2i_X509_ALGOR, position, end) ||
        !DecodeField(inner, d2i_ASN1_OCTET_STRING, position, end) || position != end)
        return false;
    position = ASN1_STRING_get0_data(inner.get());
    end = position + ASN1_STRING_length(inner.get());
    return EnterSequence(position, end) &&
           DecodeField(decoded.hashAlgorithm, d2i_X509_ALGOR, position, end) &&
           DecodeField(decoded.hash, d2i_ASN1_OCTET_STRING, position, end);
}

bool IsMultipleSignatures(const X509_ATTRIBUTE* attribute) {
    return OBJ_obj2nid(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attribute))) ==
           GetMultipleSignaturesAttributeNID();
}

// The digest of the signer's signed attributes as PKCS7 encodes them, its multiple-signatures
// attributes left out; empty for an algorithm the library does not know.
std::vector<unsigned char> SignedAttributesDigest(const PKCS7_SIGNER_INFO* signer,
                                                  const X509_ALGOR* algorithm) {
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    const EVP_MD* digest = EVP_get_digestbyobj(object);
    if (digest == nullptr)
        return {};
    const AutoX509AttributeStack attributes = NewX509AttributeStack();
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(signer->auth_attr); ++i) {
        const X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(signer->auth_attr, i);
        if (!IsMultipleSignatures(attribute))
            PushX509Attribute(attributes.get(), DuplicateX509Attribute(attribute));
    }
    std::vector<char> encoding(X509AttributeSetEncodedSize(attributes.get()));
    ByteWindow window(encoding.data(), encoding.data() + encoding.size());
    EncodeX509AttributeSet(window, attributes.get());
    std::vector<unsigned char> hash(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(encoding.data(), encoding.size(), hash.data(), &length, digest, nullptr) <= 0)
        return {};
    hash.resize(length);
    return hash;
}

// The first signer of the signature that the attribute can name.
const PKCS7_SIGNER_INFO* FindNamedSigner(const PKCS7* signature, const PKCS7_SIGNER_INFO* signer,
                                         const MultipleSignaturesAttribute& attribute) {
    const STACK_OF(X509)* certificates = PKCS7Certificates(signature);
    X509* own = FindSignerCertificate(certificates, signer);
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(const_cast<PKCS7*>(signature));
    for (int i = 0; own != nullptr && i < sk_PKCS7_SIGNER_INFO_num(signers); ++i) {
        const PKCS7_SIGNER_INFO* other = sk_PKCS7_SIGNER_INFO_value(signers, i);
        X509* otherCertificate = FindSignerCertificate(certificates, other);
        if (otherCertificate != nullptr &&
            CompareX509NamesWithEquivalents(X509_get_subject_name(own),
                                            X509_get_subject_name(otherCertificate)) == 0 &&
            AlgorithmNID(other->digest_alg) == AlgorithmNID(attribute.bodyHashAlgorithm.get()) &&
            AlgorithmNID(other->digest_enc_alg) == AlgorithmNID(attribute.signatureAlgorithm.get()))
            return other;
    }
    return nullptr;
}

} // namespace

MultipleSignaturesAttribute DecodeMultipleSignaturesAttribute(const X509_ATTRIBUTE* attribute) {
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(const_cast<X509_ATTRIBUTE*>(attribute), 0);
    MultipleSignaturesAttribute decoded;
    ERR_clear_error();
    if (value == nullptr || value->type != V_ASN1_SEQUENCE ||
        !DecodeValue(value->value.sequence, decoded))
        throw DeserializePKCS7MultipleSignaturesAttributeFailed();
    return decoded;
}

void VerifyMultipleSignatures(const PKCS7* signature, const PKCS7_SIGNER_INFO* signer,
                              const std::set<int>& bodyDigests) {
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(signer->auth_attr); ++i) {
        const X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(signer->auth_attr, i);
        if (!IsMultipleSignatures(attribute))
            continue;
        const MultipleSignaturesAttribute decoded = DecodeMultipleSignaturesAttribute(attribute);
        if (!bodyDigests.count(AlgorithmNID(decoded.bodyHashAlgorithm.get())))
            continue;
        const PKCS7_SIGNER_INFO* named = FindNamedSigner(signature, signer, decoded);
        const std::vector<unsigned char> digest =
            named != nullptr ? SignedAttributesDigest(named, decoded.hashAlgorithm.get())
                             : std::vector<unsigned char>();
        const auto* hash = ASN1_STRING_get0_data(decoded.hash.get());
        ERR_clear_error();
        if (digest.empty() || digest != std::vector<unsigned char>(
                                            hash, hash + ASN1_STRING_length(decoded.hash.get())))
            throw VerifyMultiSignaturesFailed();
    }
}
