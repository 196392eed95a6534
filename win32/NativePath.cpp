#include "win32/NativePath.h"

#include <algorithm>
#include <cstddef>

namespace win32 {

namespace {

bool IsContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 character that begins `text`, or 0 when none does (a stray or
// missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t ValidCharacterLength(std::string_view text) noexcept {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t at = 2; at < length; ++at)
        if (!IsContinuation(byte(at)))
            return 0;
    return length;
}

bool NeedsEscape(unsigned char byte, bool separatorsStand) noexcept {
    if (byte < 0x20 || byte == 0x7F || byte == '%')
        return true;
    return byte == '\\' && !separatorsStand;
}

std::string Spelled(std::string_view text, bool separatorsStand) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string spelled;
    spelled.reserve(text.size() + 8);
    auto escape = [&](unsigned char byte) {
        spelled += '%';
        spelled += digits[byte >> 4];
        spelled += digits[byte & 0x0F];
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = ValidCharacterLength(text.substr(at));
        if (length == 0 || (length == 1 && NeedsEscape(byte, separatorsStand))) {
            escape(byte);
            ++at;
        } else {
            spelled.append(text.substr(at, length));
            at += length;
        }
    }
    return spelled;
}

} // namespace

std::string NativePath(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool IsSpellableName(std::string_view name) noexcept {
    return name.find('\\') == std::string_view::npos;
}

std::string NameForMessage(std::string_view name) {
    return Spelled(name, false);
}

std::string PathForMessage(std::string_view path) {
    return Spelled(path, true);
}

} // namespace win32
