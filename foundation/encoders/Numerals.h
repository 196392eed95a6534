// The library's only conversions between numbers and decimal or hexadecimal text: formatting
// into fixed buffers on the caller's side and strict parsing that checks every step for
// overflow. Nothing here allocates.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/ByteWindow.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

// A formatted numeral: up to N bytes of text, always followed by a NUL.
template <std::size_t N>
struct NumeralBuffer {
    std::uint64_t length = 0;
    char text[N + 2] = {};

    TextRange Text() const noexcept { return TextRange(text, text + length); }
    std::string_view View() const noexcept { return {text, static_cast<std::size_t>(length)}; }
    const char* CString() const noexcept { return text; }
    operator TextRange() const noexcept { return Text(); }
};

// Decimal digits padded with '0' to `minimumDigits`; 0 with minimum 0 is the empty text.
// A minimum above the capacity throws ConstDataCapacityExceeded.
NumeralBuffer<20> FormatUInt64(std::uint64_t value, std::uint32_t minimumDigits = 1);
NumeralBuffer<10> FormatUInt32(std::uint32_t value, std::uint32_t minimumDigits = 1);
// "-" and the magnitude's digits for a negative value; the minimum counts digits only.
NumeralBuffer<21> FormatInt64(std::int64_t value, std::uint32_t minimumDigits = 1);
// Lower-case hexadecimal digits.
NumeralBuffer<16> FormatHexUInt64(std::uint64_t value, std::uint32_t minimumDigits = 1);
NumeralBuffer<8> FormatHexUInt32(std::uint32_t value, std::uint32_t minimumDigits = 1);

enum NumeralParseResult : int {
    NumeralParsed = 0,
    NumeralMalformed = 1, // empty, a sign alone, or a byte that is not a digit
    NumeralOutOfRange = 2,
};

// Only the digits '0'-'9': no sign, no blanks. Throws NotANumeral or NumeralTooLarge.
std::uint32_t ParseDecimal32(TextRange text);
NumeralParseResult TryParseDecimal32(TextRange text, std::uint32_t& value) noexcept;
std::uint32_t ParseDecimal32OrDefault(TextRange text, std::uint32_t defaultValue) noexcept;
// An optional '-' or '+', then only digits; -9223372036854775808 is accepted.
NumeralParseResult TryParseDecimalInt64(TextRange text, std::int64_t& value) noexcept;

constexpr bool CanAddUInt32(std::uint32_t a, std::uint32_t b) noexcept {
    return b <= UINT32_MAX - a;
}
constexpr bool CanAddUInt64(std::uint64_t a, std::uint64_t b) noexcept {
    return b <= UINT64_MAX - a;
}
constexpr bool CanMultiplyUInt32(std::uint32_t a, std::uint32_t b) noexcept {
    return a == 0 || b <= UINT32_MAX / a;
}
constexpr bool CanMultiplyUInt64(std::uint64_t a, std::uint64_t b) noexcept {
    return a == 0 || b <= UINT64_MAX / a;
}

// Copies the ranges one after the other into the window, each cut to the room left.
void CopyRangesInto(ByteWindow& window, std::initializer_list<TextRange> ranges) noexcept;
std::uint64_t TotalRangeLength(std::initializer_list<TextRange> ranges) noexcept;
