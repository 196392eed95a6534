#include "crypto/digests/DigestRegistry.h"

#include "crypto/CryptoSetup.h"
#include "crypto/OpenSSLError.h"
#include "crypto/digests/HashAlgorithmNames.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {

// Registered on the first request; a registration that throws is tried again by the next one.
template <const EVP_MD* (*Method)()>
const EVP_MD* Registered() {
    static const EVP_MD* const method = AddDigest(Method());
    return method;
}

} // namespace

DigestRegistry::DigestRegistry() {
    RequireCryptoInitialized();
}

DigestRegistry& GetDigestRegistry() {
    static DigestRegistry registry;
    return registry;
}

const EVP_MD* GetDigestByNID(DigestRegistry&, int nid) {
    switch (nid) {
    case MD5NID:
        return Registered<EVP_md5>();
    case SHA1NID:
        return Registered<EVP_sha1>();
    case SHA256NID:
        return Registered<EVP_sha256>();
    case SHA384NID:
        return Registered<EVP_sha384>();
    case SHA512NID:
        return Registered<EVP_sha512>();
    case SHA224NID:
        return Registered<EVP_sha224>();
    default:
        return nullptr;
    }
}

const EVP_MD* GetDigestByNID(int nid) {
    return GetDigestByNID(GetDigestRegistry(), nid);
}

const EVP_MD* GetSHA256Digest() {
    return GetDigestByNID(SHA256NID);
}

const EVP_MD* GetSHA512Digest() {
    return GetDigestByNID(SHA512NID);
}

const EVP_MD* AddDigest(const EVP_MD* method) {
    ERR_clear_error();
    if (EVP_add_digest(method) == 0)
        throw EVP_add_digest_Failed();
    return method;
}
