// Symmetric encryption as a stage of the data-stream framework: what a SymmetricCipher receives
// comes out encrypted (or decrypted) at its target, through a cipher BIO in front of a
// data-writer BIO. The last block, completed as PKCS #7 prescribes, leaves at End.
#pragma once

#include "crypto/bio/AutoBIO.h"
#include "foundation/streams/DataReceiver.h"

#include <cstdint>
#include <openssl/types.h>
#include <vector>

// A cipher with a fresh random key and IV of the lengths it takes (RAND_bytesFailed).
struct CipherParameters {
    explicit CipherParameters(const EVP_CIPHER* cipher);

    const EVP_CIPHER* cipher; // not owned
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> iv;
};

class SymmetricCipher : public DataReceiver {
public:
    enum Direction : std::int32_t { Encrypt = 0, Decrypt = 1 };

    // The target and the cipher are not owned; key and IV are copied and must be as long as the
    // cipher's (a RequirementFailure otherwise: the library would read past them).
    SymmetricCipher(DataReceiver& target, const EVP_CIPHER* cipher, std::vector<std::uint8_t> key,
                    std::vector<std::uint8_t> iv, Direction direction);

    // A new chain, then the target's Start. NewBIOFailed, also when the library refuses the
    // cipher (one that FIPS mode does not allow).
    void Start() override;
    // BIOWriteFailed, also when the target throws.
    void Receive(TextRange bytes) override;
    // The final block, then the target's End. FlushBIOFailed, also for bad padding when
    // decrypting.
    void End() override;

private:
    DataReceiver& target_;
    const EVP_CIPHER* cipher_;
    std::vector<std::uint8_t> key_;
    std::vector<std::uint8_t> iv_;
    AutoBIOChain chain_;
    Direction direction_;
};

// The cipher text of the bytes under the parameters.
std::vector<std::uint8_t> EncryptWithCipher(TextRange bytes, const CipherParameters& parameters);
