#include "crypto/ciphers/SymmetricCipher.h"

#include "crypto/OpenSSLError.h"
#include "crypto/TestBytes.h"
#include "crypto/TestPKI.h"
#include "foundation/logging/RequirementFailure.h"
#include "foundation/streams/VectorAppender.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt).
const std::vector<std::uint8_t> nistKey =
    FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::vector<std::uint8_t> nistIV = FromHex("000102030405060708090a0b0c0d0e0f");
const std::vector<std::uint8_t> nistPlainText =
    FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::vector<std::uint8_t> nistCipherText =
    FromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
            "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

std::vector<std::uint8_t> RunCipher(SymmetricCipher::Direction direction,
                                    const std::vector<std::uint8_t>& input) {
    std::vector<std::uint8_t> output;
    VectorAppender target(output);
    SymmetricCipher cipher(target, EVP_aes_256_cbc(), nistKey, nistIV, direction);
    cipher.Start();
    // In uneven pieces, so blocks straddle the writes.
    for (std::size_t at = 0; at < input.size(); at += 7)
        cipher.Receive(Range(input).View().substr(at, 7));
    cipher.End();
    return output;
}

// Takes the first write and throws at the second.
class FailingOnSecondWrite : public DataReceiver {
public:
    void Receive(TextRange bytes) override {
        if (++writes == 2)
            throw std::runtime_error("disk full");
        received += bytes.Length();
    }
    int writes = 0;
    std::size_t received = 0;
};

class SymmetricCipherTest : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
};

TEST_F(SymmetricCipherTest, EncryptsTheNISTVectorAndPadsAFullBlock) {
    const std::vector<std::uint8_t> cipherText = RunCipher(SymmetricCipher::Encrypt, nistPlainText);
    ASSERT_EQ(cipherText.size(), 80u);
    EXPECT_EQ(std::vector<std::uint8_t>(cipherText.begin(), cipherText.begin() + 64),
              nistCipherText);
    EXPECT_EQ(RunCipher(SymmetricCipher::Decrypt, cipherText), nistPlainText);
}

TEST_F(SymmetricCipherTest, EncryptWithCipherPadsToTheBlockSize) {
    const CipherParameters parameters(EVP_aes_256_cbc());
    EXPECT_EQ(parameters.key.size(), 32u);
    EXPECT_EQ(parameters.iv.size(), 16u);
    EXPECT_NE(parameters.key, CipherParameters(EVP_aes_256_cbc()).key);
    for (std::size_t size : {0, 1, 15, 16, 17, 4096, 10000}) {
        const std::string plain(size, 'p');
        const std::vector<std::uint8_t> encrypted = EncryptWithCipher(plain, parameters);
        EXPECT_EQ(encrypted.size(), (size / 16 + 1) * 16) << size;
        std::vector<std::uint8_t> decrypted;
        VectorAppender target(decrypted);
        SymmetricCipher decrypt(target, parameters.cipher, parameters.key, parameters.iv,
                                SymmetricCipher::Decrypt);
        DataReceiver::ReceiveAll(decrypt, Range(encrypted));
        EXPECT_EQ(std::string(decrypted.begin(), decrypted.end()), plain) << size;
    }
}

TEST_F(SymmetricCipherTest, AWriteTheTargetTakesOnlyInPartFails) {
    // The cipher BIO hands on 4 KiB at a time: the first piece goes through, the second fails,
    // and the BIO reports the first piece's count rather than a failure.
    FailingOnSecondWrite target;
    SymmetricCipher cipher(target, EVP_aes_256_cbc(), nistKey, nistIV, SymmetricCipher::Encrypt);
    cipher.Start();
    EXPECT_THROW(cipher.Receive(std::string(10000, 'x')), BIOWriteFailed);
    EXPECT_EQ(target.writes, 2);
    EXPECT_GT(target.received, 0u);
}

TEST_F(SymmetricCipherTest, DecryptingATruncatedTextFailsAtTheEnd) {
    std::vector<std::uint8_t> cipherText = nistCipherText;
    cipherText.pop_back();
    std::vector<std::uint8_t> output;
    VectorAppender target(output);
    SymmetricCipher cipher(target, EVP_aes_256_cbc(), nistKey, nistIV, SymmetricCipher::Decrypt);
    cipher.Start();
    cipher.Receive(Range(cipherText));
    EXPECT_THROW(cipher.End(), FlushBIOFailed);
}

TEST_F(SymmetricCipherTest, KeysAndIVsMustFitTheCipher) {
    std::vector<std::uint8_t> output;
    VectorAppender target(output);
    const std::vector<std::uint8_t> shortKey(16);
    EXPECT_THROW(
        SymmetricCipher(target, EVP_aes_256_cbc(), shortKey, nistIV, SymmetricCipher::Encrypt),
        RequirementFailure);
    EXPECT_THROW(SymmetricCipher(target, EVP_aes_256_cbc(), nistKey, {}, SymmetricCipher::Encrypt),
                 RequirementFailure);
}

} // namespace
