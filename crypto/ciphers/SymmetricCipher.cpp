#include "crypto/ciphers/SymmetricCipher.h"

#include "crypto/OpenSSLError.h"
#include "crypto/bio/DataWriterBIO.h"
#include "crypto/ciphers/RandomBytes.h"
#include "foundation/logging/RequirementFailure.h"
#include "foundation/streams/VectorAppender.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {

std::size_t KeyLength(const EVP_CIPHER* cipher) {
    return static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher));
}

std::size_t IVLength(const EVP_CIPHER* cipher) {
    return static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher));
}

} // namespace

CipherParameters::CipherParameters(const EVP_CIPHER* cipherMethod)
    : cipher(cipherMethod), key(RandomBytes(KeyLength(cipherMethod))),
      iv(RandomBytes(IVLength(cipherMethod))) {}

SymmetricCipher::SymmetricCipher(DataReceiver& target, const EVP_CIPHER* cipher,
                                 std::vector<std::uint8_t> key, std::vector<std::uint8_t> iv,
                                 Direction direction)
    : target_(target), cipher_(cipher), key_(std::move(key)), iv_(std::move(iv)),
      direction_(direction) {
    REQUIRE(cipher_ != nullptr && key_.size() == KeyLength(cipher_) &&
            iv_.size() >= IVLength(cipher_));
}

void SymmetricCipher::Start() {
    AutoBIO writer = NewDataWriterBIO(target_);
    AutoBIO cipher = NewBIO(BIO_f_cipher());
    chain_.reset(cipher.release());
    ERR_clear_error();
    if (BIO_set_cipher(chain_.get(), cipher_, key_.data(), iv_.data(),
                       direction_ == Encrypt ? 1 : 0) <= 0)
        throw NewBIOFailed();
    BIO_push(chain_.get(), writer.release());
    target_.Start();
}

void SymmetricCipher::Receive(TextRange bytes) {
    WriteToBIO(chain_.get(), bytes);
}

void SymmetricCipher::End() {
    FlushBIO(chain_.get());
    target_.End();
}

std::vector<std::uint8_t> EncryptWithCipher(TextRange bytes, const CipherParameters& parameters) {
    std::vector<std::uint8_t> cipherText;
    VectorAppender appender(cipherText);
    SymmetricCipher cipher(appender, parameters.cipher, parameters.key, parameters.iv,
                           SymmetricCipher::Encrypt);
    DataReceiver::ReceiveAll(cipher, bytes);
    return cipherText;
}
