// The certificates and keys made for the crypto tests (tests/crypto/fixtures/make-test-pki.sh),
// and the crypto set-up the in-process tests run under.
#pragma once

#include "crypto/CryptoSetup.h"

#include <fstream>
#include <sstream>
#include <string>

inline std::string TestPKIPath(const std::string& name) {
    return std::string(ZEL_TEST_PKI) + "/" + name;
}

inline std::string ReadTestPKIFile(const std::string& name) {
    std::ifstream file(TestPKIPath(name), std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    if (!file)
        throw std::runtime_error("missing test PKI file " + name);
    return contents.str();
}

// The password of the encrypted keys.
inline std::string TestKeyPassword() {
    std::string password = ReadTestPKIFile("password.txt");
    password.pop_back(); // the line end
    return password;
}

// The normal crypto library, set up once for the test process.
inline void UseNormalCrypto() {
    InitializeCrypto(false);
}
