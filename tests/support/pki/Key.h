// Key pairs of the test PKI: P-256 (quick to make, the default) and RSA.
#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace testing_support::pki {

enum class KeyType { P256, Rsa2048, Rsa3072, Rsa4096 };

// Shared: copies name the same key pair.
class Key {
public:
    static Key Generate(KeyType type = KeyType::P256);
    // The index-th key of a type, made once per process: RSA keys take long to make, and
    // tests that only need some key (not a distinct one) share these. Thread-safe.
    static const Key& Pooled(KeyType type, unsigned index = 0);
    // A private key in PEM (PKCS#8 or the traditional forms).
    static Key FromPem(std::string_view pem);

    EVP_PKEY* Get() const { return key_.get(); }
    // Unencrypted PKCS#8 PEM.
    std::string PrivatePem() const;
    std::string PublicPem() const;
    // The SHA-1 of the public key bits: what a subject key identifier of this key holds.
    std::string Identifier() const;

private:
    explicit Key(EVP_PKEY* key);
    std::shared_ptr<EVP_PKEY> key_;
};

// "p256", "rsa2048", "rsa3072" or "rsa4096"; anything else throws PkiError.
KeyType KeyTypeFromName(std::string_view name);

} // namespace testing_support::pki
