#include "platform/TextObfuscator.h"

#include "foundation/core/LocalMemoryHolder.h"
#include "foundation/core/WindowsError.h"
#include "foundation/encoders/Base64.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace textobfuscator {

namespace {

constexpr std::size_t markerLength = sizeof ObfuscationMarker - 1;

win32::DATA_BLOB BlobOf(TextRange bytes) {
    return {static_cast<std::uint32_t>(bytes.Length()),
            reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.begin))};
}

TextRange BytesOf(const std::vector<std::uint8_t>& bytes) {
    const auto* first = reinterpret_cast<const char*>(bytes.data());
    return TextRange(first, first + bytes.size());
}

// Copies a blob the call allocated and releases it (a failed release is swallowed).
std::vector<std::uint8_t> TakeBlob(const win32::DATA_BLOB& blob) {
    LocalMemoryHolder holder(blob.pbData);
    return std::vector<std::uint8_t>(blob.pbData, blob.pbData + blob.cbData);
}

const ObfuscationFormat formats[] = {
    {TextRange(ObfuscationMarker), HasObfuscationMarker, ObfuscateValue, UnobfuscateValue},
};

} // namespace

LegacyObfuscationException::LegacyObfuscationException()
    : ExceptionPL(TextRange("Impossible to obfuscate legacy obfusctaed password")) {}

std::span<const ObfuscationFormat> ObfuscationFormats() {
    return formats;
}

bool HasObfuscationMarker(TextRange value) {
    return value.View().starts_with(std::string_view(ObfuscationMarker));
}

AutoUString<UTF8> ObfuscateValue(TextRange value) {
    std::vector<std::uint8_t> blob = ProtectData(value, U16TextRange(u""), TextRange(), nullptr,
                                                 win32::CRYPTPROTECT_LOCAL_MACHINE);
    AutoUString<UTF8> text(ObfuscationMarker);
    text.Append(BytesToBase64Text(BytesOf(blob)));
    return text;
}

AutoUString<UTF8> UnobfuscateValue(TextRange value) {
    std::string_view rest = value.View().substr(std::min(markerLength, value.Length()));
    std::vector<std::uint8_t> blob = Base64TextToBytes(TextRange(rest));
    std::vector<std::uint8_t> plain = UnprotectData(BytesOf(blob), TextRange(), nullptr, 0);
    return AutoUString<UTF8>(BytesOf(plain));
}

AutoUString<UTF8> ObfuscateIfNeeded(TextRange value) {
    auto all = ObfuscationFormats();
    auto found = std::find_if(all.begin(), all.end(), [&](const ObfuscationFormat& format) {
        return format.HasObfuscationMarker(value);
    });
    if (found == all.end())
        return all.front().ObfuscateValue(value);
    if (found == all.begin())
        return AutoUString<UTF8>(value);
    throw LegacyObfuscationException();
}

AutoUString<UTF8> UnobfuscateIfObfuscated(TextRange value) {
    for (const auto& format : ObfuscationFormats()) {
        if (format.HasObfuscationMarker(value))
            return format.UnobfuscateValue(value);
    }
    return AutoUString<UTF8>(value);
}

bool IsObfuscatedSettingName(TextRange name) {
    static const std::array<std::string_view, 7> names = {
        "_ZELServer_Database_Password",
        "_Vadadavidu Zidudi_ClientRegister_ProxyPass",
        "_ZELRelay_Comm_KeyExchangePassword",
        "_ZELClient_Comm_ProxyPass",
        "_ZELRelay_Diagnostics_Password",
        "_ZELClient_SecureRegistration",
        "EmailServerPassword",
    };
    return std::find(names.begin(), names.end(), name.View()) != names.end();
}

std::vector<std::uint8_t> ProtectData(TextRange bytes, U16TextRange description, TextRange entropy,
                                      win32::CRYPTPROTECT_PROMPTSTRUCT* prompt,
                                      std::uint32_t flags) {
    win32::DATA_BLOB in = BlobOf(bytes);
    win32::DATA_BLOB entropyBlob = BlobOf(entropy);
    win32::DATA_BLOB out{};
    std::u16string text(description.View());
    ThrowLastErrorIfFailed(
        win32::CryptProtectData(&in, text.c_str(), &entropyBlob, nullptr, prompt, flags, &out));
    return TakeBlob(out);
}

std::vector<std::uint8_t> UnprotectData(TextRange bytes, TextRange entropy,
                                        win32::CRYPTPROTECT_PROMPTSTRUCT* prompt,
                                        std::uint32_t flags) {
    win32::DATA_BLOB in = BlobOf(bytes);
    win32::DATA_BLOB entropyBlob = BlobOf(entropy);
    win32::DATA_BLOB out{};
    char16_t* description = nullptr;
    ThrowLastErrorIfFailed(
        win32::CryptUnprotectData(&in, &description, &entropyBlob, nullptr, prompt, flags, &out));
    LocalMemoryHolder descriptionHolder(description);
    return TakeBlob(out);
}

} // namespace textobfuscator
