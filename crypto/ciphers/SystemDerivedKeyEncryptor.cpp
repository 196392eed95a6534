#include "crypto/ciphers/SystemDerivedKeyEncryptor.h"

#include "crypto/ciphers/RandomBytes.h"
#include "crypto/digests/DigestRegistry.h"
#include "crypto/digests/HashFile.h"
#include "foundation/encoders/Base64.h"
#include "foundation/encoders/Numerals.h"
#include "platform/RegistryAccess.h"

#include <array>
#include <openssl/evp.h>

namespace {

constexpr char kMessagePrefix[] = "ZEL_";
// 9 bytes are 12 Base64 characters without fill, so the prefix is always 16 characters.
constexpr std::size_t kRandomPartBytes = 9;

// The first `length` bytes of the SHA-512 digest of `first` followed by `second`.
std::vector<std::uint8_t> DigestPrefix(TextRange first, TextRange second, std::size_t length) {
    AutoUString<UTF8> source(first);
    source.Append(second);
    const OpenSSLHashValue digest = HashRange(source, GetSHA512Digest());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(digest.Bytes().begin);
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

TextRange BytesOf(const std::uint8_t* bytes, std::size_t count) {
    const auto* first = reinterpret_cast<const char*>(bytes);
    return TextRange(first, first + count);
}

AutoUString<UTF8> ReadMachineText(TextRange key, TextRange name) {
    return ReadRegistrySzSetting(win32::HKEY_LOCAL_MACHINE, key, name)
        .value_or(AutoUString<UTF8>());
}

} // namespace

SystemDerivedKeyEncryptor::SystemDerivedKeyEncryptor(TextRange installDate, TextRange machineGuid,
                                                     TextRange computerName)
    : parameters_(EVP_aes_256_cbc()) {
    parameters_.key = DigestPrefix(machineGuid, installDate, parameters_.key.size());
    parameters_.iv = DigestPrefix(computerName, installDate, parameters_.iv.size());
}

AutoUString<UTF8> SystemDerivedKeyEncryptor::Encrypt(TextRange plaintext) const {
    std::array<std::uint8_t, kRandomPartBytes> random;
    RandomBytesInto(random.data(), random.size());
    AutoUString<UTF8> message(kMessagePrefix);
    message.Append(BytesToBase64Text(BytesOf(random.data(), random.size())));
    message.Append(plaintext);
    return EncryptToBase64(message);
}

AutoUString<UTF8> SystemDerivedKeyEncryptor::EncryptToBase64(TextRange message) const {
    const std::vector<std::uint8_t> cipherText = EncryptWithCipher(message, parameters_);
    return BytesToBase64Text(BytesOf(cipherText.data(), cipherText.size()));
}

AutoUString<UTF8> SystemDerivedKeyEncryptor::ReadInstallDate() {
    const auto date =
        ReadRegistryDwordSetting(win32::HKEY_LOCAL_MACHINE,
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "InstallDate");
    return date ? AutoUString<UTF8>(FormatUInt32(*date).Text()) : AutoUString<UTF8>();
}

AutoUString<UTF8> SystemDerivedKeyEncryptor::ReadMachineGuid() {
    return ReadMachineText("SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
}

AutoUString<UTF8> SystemDerivedKeyEncryptor::ReadComputerName() {
    return ReadMachineText("System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                           "ComputerName");
}
