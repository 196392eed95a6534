#include "http/HTTPStatusLine.h"

#include "foundation/encoders/Numerals.h"

#include <string_view>

namespace {

constexpr std::string_view StatusLinePrefix = "HTTP/";

bool IsBlank(char byte) noexcept {
    return byte == ' ' || byte == '\t';
}
bool IsDigit(char byte) noexcept {
    return byte >= '0' && byte <= '9';
}

const char* SkipWhile(const char* position, const char* end, bool (*test)(char)) noexcept {
    while (position < end && test(*position))
        ++position;
    return position;
}

// The start of the code's digits, or null when the line is no status line.
const char* CodeStart(TextRange line) noexcept {
    if (line.Length() <= 4 || !line.View().starts_with(StatusLinePrefix))
        return nullptr;
    const char* position = SkipWhile(line.begin, line.end, [](char b) { return !IsBlank(b); });
    return SkipWhile(position, line.end, IsBlank);
}

} // namespace

std::uint32_t ParseHTTPStatusCode(TextRange statusLine) {
    const char* digits = CodeStart(statusLine);
    if (digits == nullptr)
        throw NoHTTPStatusCode();
    return ParseDecimal32(TextRange(digits, SkipWhile(digits, statusLine.end, IsDigit)));
}

TextRange ParseHTTPReasonPhrase(TextRange statusLine) noexcept {
    const char* position = CodeStart(statusLine);
    if (position == nullptr)
        return TextRange();
    position = SkipWhile(SkipWhile(position, statusLine.end, IsDigit), statusLine.end, IsBlank);
    return TextRange(position, SkipWhile(position, statusLine.end,
                                         [](char b) { return b != '\r' && b != '\n'; }));
}
