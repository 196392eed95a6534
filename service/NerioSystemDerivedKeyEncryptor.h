// The encryptor of the configuring verbs: the machine-bound key and IV of the base, read from this
// machine, but a plain cipher text without prefix or random part, so that the same machine and the
// same plaintext always give the same text (the Base64 of AES-256-CBC of the plaintext's bytes).
#pragma once

#include "crypto/ciphers/SystemDerivedKeyEncryptor.h"

class NerioSystemDerivedKeyEncryptor : public SystemDerivedKeyEncryptor {
public:
    // Reads the machine values of this machine. OpenSSLNotInitialized before the crypto set-up.
    NerioSystemDerivedKeyEncryptor();

    AutoUString<UTF8> Encrypt(TextRange plaintext) const override;
};
