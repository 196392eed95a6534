#include "service/NerioSystemDerivedKeyEncryptor.h"

#include "crypto/CryptoSetup.h"
#include "support/ProgramRun.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>

namespace {

using namespace testing_support;

// The Base64 of AES-256-CBC of the plaintext with the key and IV derived from the machine values,
// straight from the crypto library: what the decrypting side computes.
std::string ExpectedText(const std::string& installDate, const std::string& machineGuid,
                         const std::string& computerName, const std::string& plaintext) {
    auto sha512 = [](const std::string& text) {
        std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
        EVP_Digest(text.data(), text.size(), digest.data(), nullptr, EVP_sha512(), nullptr);
        return digest;
    };
    const std::vector<unsigned char> key = sha512(machineGuid + installDate);
    const std::vector<unsigned char> iv = sha512(computerName + installDate);
    std::vector<unsigned char> cipherText(plaintext.size() + 16);
    int written = 0;
    int finished = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
    EVP_EncryptUpdate(context, cipherText.data(), &written,
                      reinterpret_cast<const unsigned char*>(plaintext.data()),
                      static_cast<int>(plaintext.size()));
    EVP_EncryptFinal_ex(context, cipherText.data() + written, &finished);
    EVP_CIPHER_CTX_free(context);
    std::string base64(4 * ((written + finished + 2) / 3) + 1, '\0');
    base64.resize(static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(base64.data()), cipherText.data(), written + finished)));
    return base64;
}

std::string Decode(const RawValue& value) {
    std::string text;
    for (std::size_t i = 0; i + 1 < value.data.size() && (value.data[i] | value.data[i + 1]);
         i += 2)
        text += static_cast<char>(value.data[i]); // the seeded texts are ASCII
    return text;
}

class NerioSystemDerivedKeyEncryptorTest : public testing::Test {
protected:
    void SetUp() override { InitializeCrypto(false); }

    TemporarySystemRoot root_;
};

// Known answers of the openssl command, e.g.
//   key=$(printf '%s' "$guid$date" | openssl dgst -sha512 -binary | head -c32 | xxd -p -c64)
//   iv=$(printf '%s' "$name$date" | openssl dgst -sha512 -binary | head -c16 | xxd -p -c64)
//   printf '%s' "$plaintext" | openssl enc -aes-256-cbc -K $key -iv $iv | base64 -w0
TEST_F(NerioSystemDerivedKeyEncryptorTest, EncryptsThePlaintextAloneUnderTheMachinesKey) {
    constexpr char16_t guid[] = u"8f2c1a3e-5b7d-4c9e-a1f0-3d2b6e8c9a47";
    struct Case {
        std::uint32_t installDate;
        const char16_t* computerName;
        const char* plaintext;
        const char* expected;
    } cases[] = {
        {1700000000, u"NERIO-HOST", "s3cret p\xC3\xA4ssword",
         "1wtN0u1u6WWSPOiBnSNvrSDEaeqMFdhSyOzJrMRr0d8="},
        {1700000000, u"OTHER-HOST", "s3cret p\xC3\xA4ssword",
         "yioR/naC9Yza8FnoTabGuYW7UMSDrbLpP0UtxDpDx5c="},
        {1700000001, u"NERIO-HOST", "s3cret p\xC3\xA4ssword",
         "d8t5bHngz5LMp2oZHYLaA5fUrHzA5pJS4Eehr6L+E8k="},
        {1700000000, u"NERIO-HOST", "", "qEQ33L8saIt1uZyQk8e5GA=="},
    };
    for (const auto& c : cases) {
        WriteMachineValues(guid, c.installDate, c.computerName);
        // Every encryptor of the machine gives the same text.
        for (int encryptor = 0; encryptor < 2; ++encryptor)
            EXPECT_EQ(NerioSystemDerivedKeyEncryptor().Encrypt(c.plaintext).View(), c.expected);
    }
}

TEST_F(NerioSystemDerivedKeyEncryptorTest, MissingMachineValuesStillGiveAKey) {
    EXPECT_EQ(NerioSystemDerivedKeyEncryptor().Encrypt("s3cret p\xC3\xA4ssword").View(),
              "A9gmP1N051/QCjZH6zbufuWAzlr/DyeMAvoA+RltuwE=");
}

// The machine values as the stand-in seeds them on a new machine.
TEST_F(NerioSystemDerivedKeyEncryptorTest, UsesTheValuesThatZelregSeeds) {
    const std::string machineId = root_ / "machine-id";
    std::ofstream(machineId) << "0123456789abcdef0123456789abcdef\n";
    ASSERT_EQ(RunProgram(ZELREG_PATH, {"init", "--machine-id", machineId}).exitCode, 0);

    const auto guid = ReadRawValue(win32::HKEY_LOCAL_MACHINE, MachineGuidKey, u"MachineGuid");
    const auto date = ReadRawValue(win32::HKEY_LOCAL_MACHINE, InstallDateKey, u"InstallDate");
    const auto name = ReadRawValue(win32::HKEY_LOCAL_MACHINE, ComputerNameKey, u"ComputerName");
    ASSERT_TRUE(guid && date && name);
    ASSERT_EQ(date->data.size(), 4u);
    const std::uint32_t installDate = date->data[0] | date->data[1] << 8 | date->data[2] << 16 |
                                      std::uint32_t{date->data[3]} << 24;
    EXPECT_EQ(Decode(*guid), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(NerioSystemDerivedKeyEncryptor().Encrypt("password").View(),
              ExpectedText(std::to_string(installDate), Decode(*guid), Decode(*name), "password"));
}

} // namespace
