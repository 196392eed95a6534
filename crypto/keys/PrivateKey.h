// Private keys: the owning holder, copies, and reading and writing them as PEM.
#pragma once

#include "crypto/OpenSSLHolder.h"
#include "foundation/core/TextRange.h"

#include <openssl/types.h>
#include <string>

void FreePrivateKey(EVP_PKEY* key) noexcept;

using AutoPrivateKey = OpenSSLHolder<EVP_PKEY, FreePrivateKey>;

// An independent copy through the key's DER encoding; an empty holder for null.
// DuplicatePrivateKey_Failed.
AutoPrivateKey DuplicatePrivateKey(const EVP_PKEY* key);
// The certificate's public key (a new reference), or an empty holder when it has none.
AutoPrivateKey GetX509PublicKey(X509* certificate);

// The first key of the BIO's PEM text, decrypted with the password when it is encrypted (an
// empty password offers none). ReadPrivateKeyFailed; DisabledForFIPSReadFailed when FIPS mode
// refuses the encryption of a key whose password was given (a key derivation through MD5, as
// in the traditional "Proc-Type: 4,ENCRYPTED" form).
AutoPrivateKey ReadPrivateKeyFromBIO(BIO* bio, TextRange password);
// The first key of PEM text in memory, offering no password.
AutoPrivateKey ReadPrivateKeyFromPEM(TextRange pem);
// The password callback of the PEM readers: copies the password (its user data, a TextRange)
// and returns its length; 0, copying nothing, when it does not fit or is empty.
int PasswordRangeCallback(char* buffer, int size, int writing, void* password);

// The key as PKCS #8 PEM, encrypted under the password when a cipher is given.
// WritePrivateKeyFailed.
void WritePrivateKeyPEM(BIO* bio, EVP_PKEY* key, const EVP_CIPHER* cipher, TextRange password);
// The key as unencrypted PKCS #8 PEM text, the empty text for none. A secret: it must never reach a
// log, not even inside a failure's text. WritePrivateKeyFailed.
std::string PrivateKeyToPEMText(EVP_PKEY* key);
