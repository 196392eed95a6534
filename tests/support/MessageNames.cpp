#include "support/MessageNames.h"

#include <algorithm>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

namespace testing_support {

namespace {

// The code point that begins `text` at `at`, and its length; nothing for bytes of no valid
// character.
std::optional<char32_t> DecodeAt(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) {
        const auto byte = static_cast<unsigned char>(text[at + next]);
        if ((byte & 0xC0) != 0x80)
            return std::nullopt;
        point = point << 6 | (byte & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    at += length;
    return point;
}

} // namespace

bool ChangesTheLine(char32_t point) noexcept {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
           point == 0x061C || point == 0x200E || point == 0x200F ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

namespace {

// Whether the UTF-16 text is in the form canonical composition gives.
bool IsComposed(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* composition = unorm2_getNFCInstance(&status);
    const bool composed =
        unorm2_isNormalized(composition, text.data(), static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status) && composed;
}

void AppendUtf16(std::u16string& text, char32_t point) {
    if (point < 0x10000) {
        text += static_cast<char16_t>(point);
    } else {
        text += static_cast<char16_t>(0xD7C0 + (point >> 10));
        text += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    }
}

} // namespace

bool IsOneLine(std::string_view text) {
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> point = DecodeAt(text, at);
        if (!point || ChangesTheLine(*point) ||
            u_hasBinaryProperty(static_cast<UChar32>(*point), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
            (*point != ' ' && u_hasBinaryProperty(static_cast<UChar32>(*point), UCHAR_WHITE_SPACE)))
            return false;
        AppendUtf16(units, *point);
    }
    return IsComposed(units);
}

bool IsAnotherSpelling(char32_t point) {
    // Alone, a character that may compose with one before it has none to compose with.
    return u_getIntPropertyValue(static_cast<UChar32>(point), UCHAR_NFC_QUICK_CHECK) == UNORM_NO;
}

std::string Utf8Of(char32_t point) {
    std::string text;
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | point >> 6);
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | point >> 12);
        text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | point >> 18);
        text += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
    return text;
}

std::string ReadBack(std::string_view written) {
    std::string name;
    for (std::size_t at = 0; at < written.size(); ++at) {
        if (written[at] == '%' && at + 3 <= written.size()) {
            name +=
                static_cast<char>(std::stoi(std::string(written.substr(at + 1, 2)), nullptr, 16));
            at += 2;
        } else {
            name += written[at];
        }
    }
    return name;
}

std::string PathNamedBy(std::string_view location) {
    std::string path(location);
    std::replace(path.begin(), path.end(), '\\', '/');
    return ReadBack(path);
}

std::string QuotedLocationIn(std::string_view message) {
    constexpr std::string_view opening = " on \"";
    const std::size_t begin = message.find(opening);
    if (begin == std::string_view::npos)
        return {};
    const std::size_t from = begin + opening.size();
    const std::size_t end = message.find('"', from);
    return std::string(message.substr(from, end == std::string_view::npos ? end : end - from));
}

} // namespace testing_support
