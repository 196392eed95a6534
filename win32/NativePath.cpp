#include "win32/NativePath.h"

#include <algorithm>
#include <cstddef>
#include <unicode/uchar.h>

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

// The valid UTF-8 character of `length` bytes that begins `text`, as a code point.
char32_t CodePointOf(std::string_view text, std::size_t length) noexcept {
    static constexpr unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(text[0]) & leadBits[length];
    for (std::size_t at = 1; at < length; ++at)
        point = point << 6 | (static_cast<unsigned char>(text[at]) & 0x3F);
    return point;
}

// The characters a reader could not tell back from a message, or that would change how the
// rest of its line reads: those that end a line, for a terminal or for a Unicode-aware reader
// (U+0085, U+2028, U+2029), the other controls (a terminal takes U+009B as a CSI), the
// bidirectional controls, which show the rest of the line in another order, the '"' that would
// end a quoted location early, and '%', which begins an escape.
struct CodePointRange {
    char32_t first;
    char32_t last;
};
constexpr CodePointRange escapedRanges[] = {
    {0x00, 0x1F},     // C0 controls, line ends among them
    {0x22, 0x22},     // '"'
    {0x25, 0x25},     // '%'
    {0x7F, 0x9F},     // DEL and the C1 controls, NEL among them
    {0x061C, 0x061C}, // ARABIC LETTER MARK
    {0x200E, 0x200F}, // LEFT-TO-RIGHT and RIGHT-TO-LEFT MARK
    {0x2028, 0x2029}, // LINE and PARAGRAPH SEPARATOR
    {0x202A, 0x202E}, // the embeddings and overrides, and their end
    {0x2066, 0x2069}, // the isolates, and their end
};

bool NeedsEscape(char32_t point, bool separatorsStand) noexcept {
    if (point == '\\')
        return !separatorsStand;
    for (const CodePointRange& range : escapedRanges)
        if (point >= range.first && point <= range.last)
            return true;
    // What shows as nothing (a soft hyphen, the zero-width characters, the word joiner and the
    // invisible operators, a byte order mark, the tag characters, ...) would make two names read
    // alike: Unicode's own set, as ICU knows it.
    return point >= 0x80 &&
           u_hasBinaryProperty(static_cast<UChar32>(point), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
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
        const std::size_t length = ValidCharacterLength(text.substr(at));
        if (length == 0) {
            escape(static_cast<unsigned char>(text[at]));
            ++at;
        } else if (NeedsEscape(CodePointOf(text.substr(at), length), separatorsStand)) {
            // Every byte of it, so that it reads back whole and a cut can keep it whole.
            for (const char byte : text.substr(at, length))
                escape(static_cast<unsigned char>(byte));
            at += length;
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
