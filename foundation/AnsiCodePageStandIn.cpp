#include "foundation/AnsiCodePageStandIn.h"

#include <cstdint>
#include <unicode/utf8.h>

namespace ansi_stand_in {

namespace {

template <typename Sink>
void CopyReplacingIllFormed(TextRange text, Sink&& append) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    if (text.Length() > INT32_MAX) { // beyond ICU's index type: pass it on unchecked
        append(text);
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.begin);
    const auto length = static_cast<std::int32_t>(text.Length());
    std::int32_t position = 0;
    std::int32_t runStart = 0;
    while (position < length) {
        const std::int32_t start = position;
        UChar32 c;
        U8_NEXT(bytes, position, length, c);
        if (c < 0) {
            append(TextRange(text.begin + runStart, text.begin + start));
            append(TextRange(replacement, replacement + 3));
            runStart = position;
        }
    }
    append(TextRange(text.begin + runStart, text.end));
}

} // namespace

AutoUString<UTF8> AnsiToU8(const char* cString) {
    const TextRange text(cString);
    AutoUString<UTF8> result;
    CopyReplacingIllFormed(text, [&](TextRange piece) { result.Append(piece); });
    return result;
}

std::string U8ToAnsiString(TextRange text) {
    std::string result;
    result.reserve(text.Length());
    CopyReplacingIllFormed(text, [&](TextRange piece) { result.append(piece.View()); });
    return result;
}

} // namespace ansi_stand_in
