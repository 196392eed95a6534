#include "support/pki/OpenSSLHandles.h"

#include <openssl/err.h>

namespace testing_support::pki::detail {

void ThrowPkiError(std::string_view step) {
    std::string message = "PKI builder: " + std::string(step) + " failed";
    while (unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        message += "; ";
        message += text;
    }
    throw PkiError(message);
}

BIOHolder NewMemoryBIO() {
    return BIOHolder(Check(BIO_new(BIO_s_mem()), "making a memory BIO"));
}

BIOHolder ReadOnlyBIO(std::string_view bytes) {
    return BIOHolder(Check(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())),
                           "making a memory BIO"));
}

std::string BIOContents(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

OctetStringHolder MakeOctetString(std::string_view bytes) {
    OctetStringHolder string(Check(ASN1_OCTET_STRING_new(), "making an octet string"));
    Check(ASN1_OCTET_STRING_set(string.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size())),
          "making an octet string");
    return string;
}

ObjectHolder ObjectFromText(std::string_view text) {
    std::string name(text);
    if (ASN1_OBJECT* object = OBJ_txt2obj(name.c_str(), 0))
        return ObjectHolder(object);
    ThrowPkiError("reading the object identifier \"" + name + "\"");
}

const EVP_MD* DigestByName(std::string_view name) {
    std::string text(name);
    if (const EVP_MD* digest = EVP_get_digestbyname(text.c_str()))
        return digest;
    ThrowPkiError("finding the digest \"" + text + "\"");
}

} // namespace testing_support::pki::detail
