#include "crypto/revocation/CRLSupportingCertificates.h"

#include "crypto/trust/CustomObjectRegistry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <string>
#include <vector>

namespace {

using CertificateList = STACK_OF(X509);

void FreeCertificates(CertificateList* certificates) noexcept {
    sk_X509_pop_free(certificates, X509_free);
}

void* NewValue() {
    return sk_X509_new_null();
}

void FreeValue(void* value) {
    FreeCertificates(static_cast<CertificateList*>(value));
}

// [1] { Certificate... } in definite-length form; null for anything else.
void* DecodeValue(void*, const unsigned char** in, long length) {
    const unsigned char* position = *in;
    long contentLength = 0;
    int tag = 0;
    int tagClass = 0;
    const int header = ASN1_get_object(&position, &contentLength, &tag, &tagClass, length);
    if (header != V_ASN1_CONSTRUCTED || tag != 1 || tagClass != V_ASN1_CONTEXT_SPECIFIC)
        return nullptr;
    const unsigned char* const end = position + contentLength;
    std::unique_ptr<CertificateList, decltype(&FreeCertificates)> certificates(sk_X509_new_null(),
                                                                               FreeCertificates);
    if (!certificates)
        return nullptr;
    while (position < end) {
        X509* certificate = d2i_X509(nullptr, &position, end - position);
        if (certificate == nullptr || sk_X509_push(certificates.get(), certificate) == 0) {
            X509_free(certificate);
            return nullptr;
        }
    }
    *in = end;
    return certificates.release();
}

// The encodings in DER order of a SET OF under [1]; -1 when one cannot be encoded.
int EncodeValue(const void* value, unsigned char** out) {
    const auto* certificates = static_cast<const CertificateList*>(value);
    std::vector<std::string> encodings;
    int contentLength = 0;
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(certificates, i), &der);
        if (length <= 0)
            return -1;
        encodings.emplace_back(reinterpret_cast<const char*>(der),
                               static_cast<std::size_t>(length));
        OPENSSL_free(der);
        contentLength += length;
    }
    std::sort(encodings.begin(), encodings.end()); // DER order: strings compare as unsigned bytes
    const int size = ASN1_object_size(1, contentLength, 1);
    if (out == nullptr || size <= 0)
        return size;
    // As every i2d: into the caller's buffer, moving its pointer, or into a new one.
    const bool allocate = *out == nullptr;
    unsigned char* buffer = allocate ? static_cast<unsigned char*>(OPENSSL_malloc(size)) : *out;
    if (buffer == nullptr)
        return -1;
    unsigned char* position = buffer;
    ASN1_put_object(&position, 1, contentLength, 1, V_ASN1_CONTEXT_SPECIFIC);
    for (const std::string& encoding : encodings) {
        std::memcpy(position, encoding.data(), encoding.size());
        position += encoding.size();
    }
    *out = allocate ? buffer : position;
    return size;
}

X509V3_EXT_METHOD MakeMethod() {
    X509V3_EXT_METHOD method{};
    method.ext_nid = GetCRLSupportingCertificatesNID();
    method.ext_new = NewValue;
    method.ext_free = FreeValue;
    method.d2i = DecodeValue;
    method.i2d = EncodeValue;
    return method;
}

} // namespace

int RegisterCRLSupportingCertificatesExtension() {
    static X509V3_EXT_METHOD method = MakeMethod();
    static const int nid = RegisterX509ExtensionType(&method);
    return nid;
}

AutoX509Stack GetCRLSupportingCertificates(X509_CRL* list) {
    if (list == nullptr)
        throw GetCRLSupportingCertificatesFailed();
    const int nid = RegisterCRLSupportingCertificatesExtension();
    auto* decoded =
        static_cast<CertificateList*>(X509_CRL_get_ext_d2i(list, nid, nullptr, nullptr));
    // What the library queued about a value that did not decode is no failure of the caller's.
    ERR_clear_error();
    const std::unique_ptr<CertificateList, decltype(&FreeCertificates)> holder(decoded,
                                                                               FreeCertificates);
    return AutoX509Stack(decoded);
}
