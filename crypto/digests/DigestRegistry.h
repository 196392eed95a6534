// The digest methods of the six hash algorithms, each registered with the crypto library once
// per process on its first request and kept for every later one.
#pragma once

#include <openssl/types.h>

class DigestRegistry {
public:
    DigestRegistry(const DigestRegistry&) = delete;
    DigestRegistry& operator=(const DigestRegistry&) = delete;

private:
    friend DigestRegistry& GetDigestRegistry();
    DigestRegistry(); // RequireCryptoInitialized
};

// The process's registry, made on first use; OpenSSLNotInitialized before the crypto set-up.
DigestRegistry& GetDigestRegistry();

// The method of a NID of HashAlgorithmNames.h, or null for any other NID.
const EVP_MD* GetDigestByNID(DigestRegistry& registry, int nid);
// The same through the process's registry.
const EVP_MD* GetDigestByNID(int nid);
const EVP_MD* GetSHA256Digest();
const EVP_MD* GetSHA512Digest();

// EVP_add_digest; EVP_add_digest_Failed when the library refuses.
const EVP_MD* AddDigest(const EVP_MD* method);
