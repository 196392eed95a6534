#include "crypto/ciphers/SystemDerivedKeyEncryptor.h"

#include "crypto/TestBytes.h"
#include "crypto/TestPKI.h"
#include "foundation/encoders/Base64.h"
#include "foundation/streams/VectorAppender.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>

namespace {

using namespace testing_support;
using win32::HKEY_LOCAL_MACHINE;

// Key and IV of each set of machine values, computed with the openssl command:
//   printf '%s' "$guid$date" | openssl dgst -sha512 -binary | head -c32 | xxd -p -c64
//   printf '%s' "$name$date" | openssl dgst -sha512 -binary | head -c16 | xxd -p -c64
struct Machine {
    const char* label;
    const char* installDate;
    const char* machineGuid;
    const char* computerName;
    const char* keyHex;
    const char* ivHex;
};

constexpr const char* kGuid = "8f2c1a3e-5b7d-4c9e-a1f0-3d2b6e8c9a47";

const Machine kMachines[] = {
    {"seeded machine", "1700000000", kGuid, "NERIO-HOST",
     "5e00e9b48e91597fb04bd4b082a91fca3722d41941304b1439d7a51291956386",
     "f00b542bef2310340ec9a760f79af634"},
    // Another computer name: the same key, another IV.
    {"renamed computer", "1700000000", kGuid, "OTHER-HOST",
     "5e00e9b48e91597fb04bd4b082a91fca3722d41941304b1439d7a51291956386",
     "2ed2807b32c30786cedc6391cbf34f66"},
    // Another installation date: both change.
    {"reinstalled system", "1700000001", kGuid, "NERIO-HOST",
     "13e12bb91a767f6fda4eaf2cd220b0cc59e6efc1582ea22ae11401c607bc95d9",
     "78ba747fa0563a8b87f01fc47841a7a8"},
    // Nothing of the machine: the digest of the empty text.
    {"all values missing", "", "", "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce",
     "cf83e1357eefb8bdf1542850d66d8007"},
};

// What the decrypting side sees: the message under the machine's key and IV.
std::string DecryptForMachine(TextRange base64, const Machine& machine) {
    std::vector<std::uint8_t> message;
    VectorAppender target(message);
    SymmetricCipher cipher(target, EVP_aes_256_cbc(), FromHex(machine.keyHex),
                           FromHex(machine.ivHex), SymmetricCipher::Decrypt);
    DataReceiver::ReceiveAll(cipher, Range(Base64TextToBytes(base64)));
    return std::string(message.begin(), message.end());
}

bool IsBase64Text(std::string_view text) {
    return text.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
           std::string_view::npos;
}

class SystemDerivedKeyEncryptorTest : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
};

TEST_F(SystemDerivedKeyEncryptorTest, MessagesDecryptUnderTheKeyAndIVOfTheMachineValues) {
    for (const Machine& machine : kMachines) {
        SCOPED_TRACE(machine.label);
        const SystemDerivedKeyEncryptor encryptor(machine.installDate, machine.machineGuid,
                                                  machine.computerName);
        for (const std::string plaintext : {"s3cret pässword", "", "a text longer than a block"}) {
            const AutoUString<UTF8> encrypted = encryptor.Encrypt(plaintext);
            EXPECT_EQ(Base64TextToBytes(encrypted).size() % 16, 0u);
            const std::string message = DecryptForMachine(encrypted, machine);
            ASSERT_EQ(message.size(), 16 + plaintext.size()) << message;
            EXPECT_EQ(message.substr(0, 4), "ZEL_");
            EXPECT_TRUE(IsBase64Text(message.substr(4, 12))) << message;
            EXPECT_EQ(message.substr(16), plaintext);
        }
    }
}

TEST_F(SystemDerivedKeyEncryptorTest, EachEncryptionHasItsOwnRandomPart) {
    const Machine& machine = kMachines[0];
    const SystemDerivedKeyEncryptor first(machine.installDate, machine.machineGuid,
                                          machine.computerName);
    const SystemDerivedKeyEncryptor second(machine.installDate, machine.machineGuid,
                                           machine.computerName);
    const AutoUString<UTF8> one = first.Encrypt("password");
    const AutoUString<UTF8> two = first.Encrypt("password");
    const AutoUString<UTF8> three = second.Encrypt("password");
    EXPECT_NE(one.View(), two.View());
    EXPECT_NE(one.View(), three.View());
    EXPECT_NE(DecryptForMachine(one, machine), DecryptForMachine(two, machine));
    EXPECT_EQ(DecryptForMachine(three, machine).substr(16), "password");
}

// A value as stored, and the text read from it.
struct StoredValue {
    std::uint32_t type;
    Bytes data;
    const char* expected;
};

class MachineValueReading : public testing::Test {
protected:
    TemporarySystemRoot root_;
};

TEST_F(MachineValueReading, InstallDateIsTheDecimalTextOfAFourByteDword) {
    const StoredValue cases[] = {
        {win32::REG_DWORD, DwordData(1700000000), "1700000000"},
        {win32::REG_DWORD, DwordData(7), "7"},
        {win32::REG_DWORD, DwordData(0), "0"},
        {win32::REG_DWORD, DwordData(4294967295u), "4294967295"},
        {win32::REG_DWORD, {1, 0}, ""},
        {win32::REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, ""},
        {win32::REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, ""},
        {win32::REG_BINARY, DwordData(7), ""},
        {win32::REG_SZ, Utf16Data(u"1700000000"), ""},
    };
    EXPECT_EQ(SystemDerivedKeyEncryptor::ReadInstallDate().View(), "");
    for (const auto& c : cases) {
        WriteRawValue(HKEY_LOCAL_MACHINE, InstallDateKey, u"InstallDate", c.type, c.data);
        EXPECT_EQ(SystemDerivedKeyEncryptor::ReadInstallDate().View(), c.expected) << c.expected;
    }
}

TEST_F(MachineValueReading, TextValuesAreTakenAsStored) {
    const StoredValue cases[] = {
        {win32::REG_SZ, Utf16Data(u"8F2C1A3E-5b7d-4c9e"), "8F2C1A3E-5b7d-4c9e"},
        {win32::REG_SZ, Utf16Data(u" Rechner-\u00c4 "), " Rechner-\xc3\x84 "},
        {win32::REG_SZ, Utf16Data(u"unterminated", false), "unterminated"},
        {win32::REG_SZ, Utf16Data(std::u16string_view(u"first\0second", 12)), "first"},
        {win32::REG_SZ, {}, ""},
        {win32::REG_EXPAND_SZ, Utf16Data(u"NERIO-HOST"), ""},
        {win32::REG_BINARY, Utf16Data(u"NERIO-HOST"), ""},
    };
    struct Reader {
        std::u16string_view key;
        std::u16string_view name;
        AutoUString<UTF8> (*read)();
    } readers[] = {
        {MachineGuidKey, u"MachineGuid", SystemDerivedKeyEncryptor::ReadMachineGuid},
        {ComputerNameKey, u"ComputerName", SystemDerivedKeyEncryptor::ReadComputerName},
    };
    for (const auto& reader : readers) {
        EXPECT_EQ(reader.read().View(), "");
        for (const auto& c : cases) {
            WriteRawValue(HKEY_LOCAL_MACHINE, reader.key, reader.name, c.type, c.data);
            EXPECT_EQ(reader.read().View(), c.expected) << c.expected;
        }
    }
}

} // namespace
