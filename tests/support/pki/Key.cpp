#include "support/pki/Key.h"

#include "support/pki/OpenSSLHandles.h"

#include <map>
#include <mutex>
#include <openssl/pem.h>
#include <utility>
#include <vector>

namespace testing_support::pki {

using namespace detail;

Key::Key(EVP_PKEY* key) : key_(key, EVP_PKEY_free) {}

Key Key::Generate(KeyType type) {
    switch (type) {
    case KeyType::P256:
        return Key(Check(EVP_EC_gen("P-256"), "making a P-256 key"));
    case KeyType::Rsa2048:
        return Key(Check(EVP_RSA_gen(2048), "making an RSA key"));
    case KeyType::Rsa3072:
        return Key(Check(EVP_RSA_gen(3072), "making an RSA key"));
    case KeyType::Rsa4096:
        return Key(Check(EVP_RSA_gen(4096), "making an RSA key"));
    }
    throw PkiError("PKI builder: unknown key type");
}

const Key& Key::Pooled(KeyType type, unsigned index) {
    static std::mutex mutex;
    // Elements never move once made: the map's nodes are stable and so are the keys they own.
    static std::map<std::pair<KeyType, unsigned>, std::unique_ptr<Key>> pool;
    std::lock_guard lock(mutex);
    auto& slot = pool[{type, index}];
    if (!slot)
        slot = std::make_unique<Key>(Generate(type));
    return *slot;
}

Key Key::FromPem(std::string_view pem) {
    return Key(ReadPem(PEM_read_bio_PrivateKey, pem, "reading a PEM private key"));
}

std::string Key::PrivatePem() const {
    auto write = [](BIO* bio, EVP_PKEY* key) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    };
    return EncodePem(write, Get(), "writing a PEM private key");
}

std::string Key::PublicPem() const {
    return EncodePem(PEM_write_bio_PUBKEY, Get(), "writing a PEM public key");
}

std::string Key::Identifier() const {
    X509_PUBKEY* publicKey = nullptr;
    Check(X509_PUBKEY_set(&publicKey, Get()), "taking a public key");
    Holder<X509_PUBKEY, X509_PUBKEY_free> holder(publicKey);
    const unsigned char* bits = nullptr;
    int size = 0;
    Check(X509_PUBKEY_get0_param(nullptr, &bits, &size, nullptr, publicKey),
          "reading a public key");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Check(EVP_Digest(bits, static_cast<std::size_t>(size), digest, &length, EVP_sha1(), nullptr),
          "hashing a public key");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

KeyType KeyTypeFromName(std::string_view name) {
    static const std::pair<std::string_view, KeyType> kNames[] = {
        {"p256", KeyType::P256},
        {"rsa2048", KeyType::Rsa2048},
        {"rsa3072", KeyType::Rsa3072},
        {"rsa4096", KeyType::Rsa4096},
    };
    for (const auto& [text, type] : kNames) {
        if (text == name)
            return type;
    }
    throw PkiError("PKI builder: unknown key type \"" + std::string(name) + "\"");
}

} // namespace testing_support::pki
