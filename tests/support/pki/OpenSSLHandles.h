// Owning holders of the crypto library's objects and the checks that turn its failures into
// PkiError, shared by the builder's sources.
#pragma once

#include "support/pki/PkiError.h"

#include <memory>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <string>
#include <string_view>

namespace testing_support::pki::detail {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const { Free(object); }
};
template <class T, void (*Free)(T*)>
using Holder = std::unique_ptr<T, Deleter<T, Free>>;

using ObjectHolder = Holder<ASN1_OBJECT, ASN1_OBJECT_free>;
using OctetStringHolder = Holder<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>;
using IntegerHolder = Holder<ASN1_INTEGER, ASN1_INTEGER_free>;
using TimeHolder = Holder<ASN1_TIME, ASN1_TIME_free>;
using BigNumberHolder = Holder<BIGNUM, BN_free>;
using BIOHolder = Holder<BIO, BIO_free_all>;
using NameHolder = Holder<X509_NAME, X509_NAME_free>;
using ExtensionHolder = Holder<X509_EXTENSION, X509_EXTENSION_free>;
using AttributeHolder = Holder<X509_ATTRIBUTE, X509_ATTRIBUTE_free>;

// Throws PkiError naming `step`, with the reasons the crypto library queued (and clears them).
[[noreturn]] void ThrowPkiError(std::string_view step);

template <class T>
T* Check(T* result, std::string_view step) {
    if (!result)
        ThrowPkiError(step);
    return result;
}
inline void Check(int result, std::string_view step) {
    if (result <= 0)
        ThrowPkiError(step);
}

// A memory BIO, and everything written to one.
BIOHolder NewMemoryBIO();
BIOHolder ReadOnlyBIO(std::string_view bytes);
std::string BIOContents(BIO* bio);

// The DER encoding made by an i2d function.
template <class Encode, class T>
std::string EncodeDer(Encode encode, T* object, std::string_view step) {
    int size = encode(object, nullptr);
    Check(size, step);
    std::string der(static_cast<std::size_t>(size), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    Check(encode(object, &out), step);
    return der;
}

OctetStringHolder MakeOctetString(std::string_view bytes);

// The PEM text made by a PEM_write_bio function.
template <class Write, class T>
std::string EncodePem(Write write, T* object, std::string_view step) {
    auto bio = NewMemoryBIO();
    Check(write(bio.get(), object), step);
    return BIOContents(bio.get());
}

// A new object read by a d2i or a PEM_read_bio function; throws PkiError when there is none.
template <class Decode>
auto DecodeDer(Decode decode, std::string_view der, std::string_view step) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return Check(decode(nullptr, &bytes, static_cast<long>(der.size())), step);
}
template <class Read>
auto ReadPem(Read read, std::string_view pem, std::string_view step) {
    auto bio = ReadOnlyBIO(pem);
    return Check(read(bio.get(), nullptr, nullptr, nullptr), step);
}

// An object identifier from a short name, long name or dotted number.
ObjectHolder ObjectFromText(std::string_view text);
const EVP_MD* DigestByName(std::string_view name);

} // namespace testing_support::pki::detail
