#include "win32/DataProtection.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/LocalMemory.h"
#include "win32/internal/MachineKey.h"

#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string_view>
#include <vector>

namespace win32 {

namespace {

constexpr std::string_view magic = "ZDPB";
constexpr std::uint8_t version = 1;
constexpr std::size_t keyIdOffset = 6;
constexpr std::size_t nonceOffset = keyIdOffset + 16;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t headerSize = nonceOffset + nonceSize;
constexpr std::size_t tagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

BOOL Fail(std::uint32_t code) {
    SetLastError(code);
    return FALSE;
}

// Bytes that are wiped when released (keys, plain text).
struct SecretBytes : std::vector<std::uint8_t> {
    using std::vector<std::uint8_t>::vector;
    ~SecretBytes() { OPENSSL_cleanse(data(), size()); }
};

// Runs AES-256-GCM over `input` with the header and entropy as authenticated data. Encrypting
// appends the tag to `output`; decrypting checks the tag at the end of `input`.
bool RunCipher(bool encrypt, const MachineKey& key, const std::uint8_t* header,
               const DATA_BLOB* entropy, const std::uint8_t* input, std::size_t size,
               std::uint8_t* output) {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.secret.data(),
                                      header + nonceOffset, encrypt) != 1)
        return false;
    if (EVP_CipherUpdate(context.get(), nullptr, &length, header, headerSize) != 1)
        return false;
    if (entropy && entropy->cbData > 0 &&
        EVP_CipherUpdate(context.get(), nullptr, &length, entropy->pbData,
                         static_cast<int>(entropy->cbData)) != 1)
        return false;
    if (!encrypt && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize,
                                        const_cast<std::uint8_t*>(input + size)) != 1)
        return false;
    if (size > 0 &&
        EVP_CipherUpdate(context.get(), output, &length, input, static_cast<int>(size)) != 1)
        return false;
    if (EVP_CipherFinal_ex(context.get(), output + size, &length) != 1)
        return false;
    return !encrypt ||
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, output + size) == 1;
}

BOOL HandOut(const std::uint8_t* data, std::size_t size, DATA_BLOB* out) {
    auto* block = static_cast<std::uint8_t*>(LocalAlloc(LMEM_FIXED, size));
    if (!block)
        return FALSE;
    if (size > 0)
        std::memcpy(block, data, size);
    out->cbData = static_cast<std::uint32_t>(size);
    out->pbData = block;
    return TRUE;
}

} // namespace

BOOL CryptProtectData(const DATA_BLOB* dataIn, const char16_t* description,
                      const DATA_BLOB* optionalEntropy, void*, CRYPTPROTECT_PROMPTSTRUCT*,
                      std::uint32_t flags, DATA_BLOB* dataOut) {
    if (std::uint32_t injected = TakeInjectedFailure("CryptProtectData"))
        return Fail(injected);
    if (!dataIn || !dataOut || (dataIn->cbData > 0 && !dataIn->pbData))
        return Fail(ERROR_INVALID_PARAMETER);
    MachineKey key;
    if (std::uint32_t code = LoadMachineKey(true, key))
        return Fail(code);

    std::u16string_view text = description ? std::u16string_view(description) : u"";
    auto descriptionSize = static_cast<std::uint32_t>(text.size() * 2);
    SecretBytes plain(4 + descriptionSize + dataIn->cbData);
    for (int i = 0; i < 4; ++i)
        plain[i] = static_cast<std::uint8_t>(descriptionSize >> (8 * i));
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain[4 + 2 * i] = static_cast<std::uint8_t>(text[i]);
        plain[5 + 2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    if (dataIn->cbData > 0)
        std::memcpy(plain.data() + 4 + descriptionSize, dataIn->pbData, dataIn->cbData);

    std::vector<std::uint8_t> blob(headerSize + plain.size() + tagSize);
    std::memcpy(blob.data(), magic.data(), magic.size());
    blob[4] = version;
    blob[5] = static_cast<std::uint8_t>(flags & CRYPTPROTECT_LOCAL_MACHINE);
    std::memcpy(blob.data() + keyIdOffset, key.id.data(), key.id.size());
    if (RAND_bytes(blob.data() + nonceOffset, nonceSize) != 1 ||
        !RunCipher(true, key, blob.data(), optionalEntropy, plain.data(), plain.size(),
                   blob.data() + headerSize))
        return Fail(NTE_BAD_KEY_STATE);
    return HandOut(blob.data(), blob.size(), dataOut);
}

BOOL CryptUnprotectData(const DATA_BLOB* dataIn, char16_t** description,
                        const DATA_BLOB* optionalEntropy, void*, CRYPTPROTECT_PROMPTSTRUCT*,
                        std::uint32_t, DATA_BLOB* dataOut) {
    if (std::uint32_t injected = TakeInjectedFailure("CryptUnprotectData"))
        return Fail(injected);
    if (!dataIn || !dataOut || (dataIn->cbData > 0 && !dataIn->pbData))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::uint8_t* blob = dataIn->pbData;
    std::size_t size = dataIn->cbData;
    if (size < headerSize + 4 + tagSize || std::memcmp(blob, magic.data(), magic.size()) != 0 ||
        blob[4] != version)
        return Fail(ERROR_INVALID_DATA);
    MachineKey key;
    if (std::uint32_t code = LoadMachineKey(false, key))
        return Fail(code);
    if (std::memcmp(blob + keyIdOffset, key.id.data(), key.id.size()) != 0)
        return Fail(NTE_BAD_KEY_STATE);

    std::size_t plainSize = size - headerSize - tagSize;
    SecretBytes plain(plainSize);
    if (!RunCipher(false, key, blob, optionalEntropy, blob + headerSize, plainSize, plain.data()))
        return Fail(ERROR_INVALID_DATA);
    std::uint32_t descriptionSize = 0;
    for (int i = 0; i < 4; ++i)
        descriptionSize |= static_cast<std::uint32_t>(plain[i]) << (8 * i);
    if (descriptionSize % 2 != 0 || descriptionSize > plainSize - 4)
        return Fail(ERROR_INVALID_DATA);

    if (description) {
        auto* text = static_cast<char16_t*>(LocalAlloc(LMEM_FIXED, descriptionSize + 2));
        if (!text)
            return FALSE;
        for (std::size_t i = 0; i < descriptionSize / 2; ++i)
            text[i] = static_cast<char16_t>(plain[4 + 2 * i] | (plain[5 + 2 * i] << 8));
        text[descriptionSize / 2] = u'\0';
        *description = text;
    }
    std::size_t dataOffset = 4 + descriptionSize;
    if (!HandOut(plain.data() + dataOffset, plainSize - dataOffset, dataOut)) {
        if (description)
            *description = static_cast<char16_t*>(LocalFree(*description));
        return FALSE;
    }
    return TRUE;
}

} // namespace win32
