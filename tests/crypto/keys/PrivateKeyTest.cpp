#include "crypto/keys/PrivateKey.h"

#include "crypto/OpenSSLError.h"
#include "crypto/TestPKI.h"
#include "crypto/bio/AutoBIO.h"
#include "crypto/x509/AutoX509.h"

#include <cstring>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string>

namespace {

std::string PrivateDER(const EVP_PKEY* key) {
    unsigned char* bytes = nullptr;
    const int length = i2d_PrivateKey(key, &bytes);
    std::string der(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
    OPENSSL_free(bytes);
    return der;
}

AutoPrivateKey ReadWithPassword(const std::string& pem, const std::string& password) {
    const AutoBIO bio = NewMemoryBIO(pem);
    return ReadPrivateKeyFromBIO(bio.get(), password);
}

class PrivateKeyTest : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
    const std::string password = TestKeyPassword();
    const AutoPrivateKey rsa = ReadPrivateKeyFromPEM(ReadTestPKIFile("rsa.key"));
};

TEST_F(PrivateKeyTest, ReadsPlainKeysThatMatchTheirCertificates) {
    const AutoPrivateKey key = ReadPrivateKeyFromPEM(ReadTestPKIFile("leaf.key"));
    const AutoX509 certificate = CreateX509(ReadTestPKIFile("leaf.der"));
    EXPECT_EQ(X509_check_private_key(certificate.get(), key.get()), 1);
    const AutoPrivateKey publicKey = GetX509PublicKey(certificate.get());
    EXPECT_EQ(EVP_PKEY_eq(publicKey.get(), key.get()), 1);

    const AutoPrivateKey traditional =
        ReadPrivateKeyFromPEM(ReadTestPKIFile("rsa-traditional.key"));
    EXPECT_EQ(PrivateDER(traditional.get()), PrivateDER(rsa.get()));
}

TEST_F(PrivateKeyTest, EncryptedKeysNeedTheirPassword) {
    struct Case {
        const char* file;
    };
    for (const char* file : {"rsa-pkcs8-encrypted.key", "rsa-traditional-encrypted.key"}) {
        const std::string pem = ReadTestPKIFile(file);
        EXPECT_EQ(PrivateDER(ReadWithPassword(pem, password).get()), PrivateDER(rsa.get())) << file;
        EXPECT_THROW(ReadPrivateKeyFromPEM(pem), ReadPrivateKeyFailed) << file;
        try {
            ReadWithPassword(pem, password + "x");
            ADD_FAILURE() << file;
        } catch (const ReadPrivateKeyFailed& error) {
            EXPECT_EQ(typeid(error), typeid(ReadPrivateKeyFailed)) << "not a FIPS refusal";
        }
        ERR_clear_error();
    }
    EXPECT_THROW(ReadPrivateKeyFromPEM(ReadTestPKIFile("leaf.crt")), ReadPrivateKeyFailed);
    EXPECT_THROW(ReadPrivateKeyFromPEM(""), ReadPrivateKeyFailed);
}

TEST_F(PrivateKeyTest, PasswordCallbackCopiesOnlyAPasswordThatFits) {
    struct Case {
        std::string password;
        int size;
        int result;
    };
    const Case cases[] = {{"0123456789", 9, 0}, {"0123456789", 10, 10}, {"0123456789", 1024, 10},
                          {"", 1024, 0},        {"abc", 0, 0},          {"abc", -1, 0}};
    for (const Case& c : cases) {
        char buffer[1024];
        std::memset(buffer, '#', sizeof buffer);
        TextRange range(c.password);
        EXPECT_EQ(PasswordRangeCallback(buffer, c.size, 0, &range), c.result) << c.size;
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.result)),
                  c.password.substr(0, static_cast<std::size_t>(c.result)));
        EXPECT_EQ(buffer[c.result], '#') << "nothing more is written";
    }
}

TEST_F(PrivateKeyTest, DuplicatesAreIndependentCopies) {
    EXPECT_FALSE(DuplicatePrivateKey(nullptr));
    AutoPrivateKey original = ReadPrivateKeyFromPEM(ReadTestPKIFile("leaf.key"));
    const std::string der = PrivateDER(original.get());
    const AutoPrivateKey copy = DuplicatePrivateKey(original.get());
    EXPECT_NE(copy.get(), original.get());
    original.reset();
    EXPECT_EQ(PrivateDER(copy.get()), der);
}

TEST_F(PrivateKeyTest, WritesPKCS8PlainOrEncrypted) {
    const AutoBIO plain = NewBIO(BIO_s_mem());
    WritePrivateKeyPEM(plain.get(), rsa.get(), nullptr, TextRange());
    const AutoBIO encrypted = NewBIO(BIO_s_mem());
    WritePrivateKeyPEM(encrypted.get(), rsa.get(), EVP_aes_256_cbc(), password);

    char* data = nullptr;
    const std::string plainText(data,
                                static_cast<std::size_t>(BIO_get_mem_data(plain.get(), &data)));
    EXPECT_EQ(plainText.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(PrivateDER(ReadPrivateKeyFromPEM(plainText).get()), PrivateDER(rsa.get()));

    const std::string encryptedText(
        data, static_cast<std::size_t>(BIO_get_mem_data(encrypted.get(), &data)));
    EXPECT_EQ(encryptedText.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
    EXPECT_THROW(ReadPrivateKeyFromPEM(encryptedText), ReadPrivateKeyFailed);
    EXPECT_EQ(PrivateDER(ReadWithPassword(encryptedText, password).get()), PrivateDER(rsa.get()));
    ERR_clear_error();

    EXPECT_EQ(PrivateKeyToPEMText(rsa.get()), plainText);
    EXPECT_EQ(PrivateKeyToPEMText(nullptr), "");
}

} // namespace
