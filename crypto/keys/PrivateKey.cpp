#include "crypto/keys/PrivateKey.h"

#include "crypto/OpenSSLError.h"
#include "crypto/bio/AutoBIO.h"

#include <climits>
#include <cstring>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// The password and whether the library asked for it, that is, whether the key is encrypted.
struct PasswordRequest {
    TextRange password;
    bool asked = false;
};

int RecordingPasswordCallback(char* buffer, int size, int writing, void* request) {
    auto& passwordRequest = *static_cast<PasswordRequest*>(request);
    passwordRequest.asked = true;
    return PasswordRangeCallback(buffer, size, writing, &passwordRequest.password);
}

// Whether FIPS mode refused the encryption of a key whose password was taken (a key derivation
// through MD5, a salt too short). A wrong password gives "bad decrypt" instead.
bool RefusedInFipsMode(const PasswordRequest& request) {
    return request.asked && !request.password.IsEmpty() && IsFipsRefusalQueued();
}

} // namespace

void FreePrivateKey(EVP_PKEY* key) noexcept {
    EVP_PKEY_free(key);
}

AutoPrivateKey DuplicatePrivateKey(const EVP_PKEY* key) {
    if (key == nullptr)
        return AutoPrivateKey();
    ERR_clear_error();
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(key, &der);
    if (length <= 0)
        throw DuplicatePrivateKey_Failed();
    const unsigned char* position = der;
    AutoPrivateKey copy(d2i_AutoPrivateKey(nullptr, &position, length));
    OPENSSL_clear_free(der, static_cast<std::size_t>(length));
    if (!copy)
        throw DuplicatePrivateKey_Failed();
    return copy;
}

AutoPrivateKey GetX509PublicKey(X509* certificate) {
    return AutoPrivateKey(X509_get_pubkey(certificate));
}

int PasswordRangeCallback(char* buffer, int size, int, void* password) {
    const TextRange& text = *static_cast<const TextRange*>(password);
    const std::size_t length = text.Length();
    if (length == 0 || size < 0 || static_cast<std::size_t>(size) < length)
        return 0;
    std::memcpy(buffer, text.begin, length);
    return static_cast<int>(length);
}

AutoPrivateKey ReadPrivateKeyFromBIO(BIO* bio, TextRange password) {
    PasswordRequest request{password};
    ERR_clear_error();
    AutoPrivateKey key(PEM_read_bio_PrivateKey(bio, nullptr, RecordingPasswordCallback, &request));
    if (key)
        return key;
    if (RefusedInFipsMode(request))
        throw DisabledForFIPSReadFailed();
    throw ReadPrivateKeyFailed();
}

AutoPrivateKey ReadPrivateKeyFromPEM(TextRange pem) {
    const AutoBIO bio = NewMemoryBIO(pem);
    return ReadPrivateKeyFromBIO(bio.get(), TextRange());
}

void WritePrivateKeyPEM(BIO* bio, EVP_PKEY* key, const EVP_CIPHER* cipher, TextRange password) {
    ERR_clear_error();
    if (password.Length() > INT_MAX)
        throw WritePrivateKeyFailed();
    // The library takes the password as writable text but only reads it.
    char* passwordBytes = const_cast<char*>(password.begin);
    if (PEM_write_bio_PKCS8PrivateKey(bio, key, cipher, passwordBytes,
                                      static_cast<int>(password.Length()), nullptr, nullptr) != 1)
        throw WritePrivateKeyFailed();
}

std::string PrivateKeyToPEMText(EVP_PKEY* key) {
    if (key == nullptr)
        return std::string();
    return TextWrittenToMemoryBIO(
        [&](BIO* bio) { WritePrivateKeyPEM(bio, key, nullptr, TextRange()); });
}
