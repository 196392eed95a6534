#include "foundation/encoders/Numerals.h"

#include "foundation/encoders/NumeralErrors.h"
#include "foundation/streams/ByteTransfer.h"

#include <cstring>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Digits from the least significant end, then copied in order into the buffer.
template <std::size_t N>
NumeralBuffer<N> FormatDigits(std::uint64_t value, std::uint32_t minimumDigits,
                              std::uint32_t base) {
    if (minimumDigits > N)
        throw ConstDataCapacityExceeded();
    char reversed[N];
    std::size_t count = 0;
    while (value != 0 || count < minimumDigits) {
        if (count == N)
            throw ConstDataCapacityExceeded();
        reversed[count++] = hexDigits[value % base];
        value /= base;
    }
    NumeralBuffer<N> result;
    for (std::size_t i = 0; i < count; ++i)
        result.text[i] = reversed[count - 1 - i];
    result.length = count;
    return result;
}

// The value of an unsigned run of digits, or why there is none.
NumeralParseResult ParseDigits(const char* begin, const char* end, std::uint64_t& value) noexcept {
    if (!(end > begin))
        return NumeralMalformed;
    std::uint64_t total = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return NumeralMalformed;
        auto digit = static_cast<std::uint64_t>(*p - '0');
        if (!CanMultiplyUInt64(total, 10) || !CanAddUInt64(total * 10, digit))
            return NumeralOutOfRange;
        total = total * 10 + digit;
    }
    value = total;
    return NumeralParsed;
}

} // namespace

NumeralBuffer<20> FormatUInt64(std::uint64_t value, std::uint32_t minimumDigits) {
    return FormatDigits<20>(value, minimumDigits, 10);
}

NumeralBuffer<10> FormatUInt32(std::uint32_t value, std::uint32_t minimumDigits) {
    return FormatDigits<10>(value, minimumDigits, 10);
}

NumeralBuffer<16> FormatHexUInt64(std::uint64_t value, std::uint32_t minimumDigits) {
    return FormatDigits<16>(value, minimumDigits, 16);
}

NumeralBuffer<8> FormatHexUInt32(std::uint32_t value, std::uint32_t minimumDigits) {
    return FormatDigits<8>(value, minimumDigits, 16);
}

NumeralBuffer<21> FormatInt64(std::int64_t value, std::uint32_t minimumDigits) {
    // The magnitude in unsigned arithmetic, so the smallest value needs no special case.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Digits in a buffer as large as the signed one: without a sign all 21 bytes may be digits.
    NumeralBuffer<21> digits = FormatDigits<21>(magnitude, minimumDigits, 10);
    TextRange sign = value < 0 ? TextRange("-") : TextRange();
    if (TotalRangeLength({sign, digits.Text()}) > 21)
        throw ConstDataCapacityExceeded();
    NumeralBuffer<21> result;
    ByteWindow window(result.text, result.text + 21);
    CopyRangesInto(window, {sign, digits.Text()});
    result.length = static_cast<std::uint64_t>(window.position - window.origin);
    return result;
}

NumeralParseResult TryParseDecimal32(TextRange text, std::uint32_t& value) noexcept {
    std::uint64_t wide = 0;
    NumeralParseResult result = ParseDigits(text.begin, text.end, wide);
    if (result != NumeralParsed)
        return result;
    if (wide > UINT32_MAX)
        return NumeralOutOfRange;
    value = static_cast<std::uint32_t>(wide);
    return NumeralParsed;
}

std::uint32_t ParseDecimal32(TextRange text) {
    std::uint32_t value = 0;
    switch (TryParseDecimal32(text, value)) {
    case NumeralParsed:
        return value;
    case NumeralOutOfRange:
        throw NumeralTooLarge();
    default:
        throw NotANumeral();
    }
}

std::uint32_t ParseDecimal32OrDefault(TextRange text, std::uint32_t defaultValue) noexcept {
    std::uint32_t value = 0;
    return TryParseDecimal32(text, value) == NumeralParsed ? value : defaultValue;
}

NumeralParseResult TryParseDecimalInt64(TextRange text, std::int64_t& value) noexcept {
    const char* begin = text.begin;
    bool negative = false;
    if (!text.IsEmpty() && (*begin == '-' || *begin == '+')) {
        negative = *begin == '-';
        ++begin;
    }
    std::uint64_t magnitude = 0;
    NumeralParseResult result = ParseDigits(begin, text.end, magnitude);
    if (result != NumeralParsed)
        return result;
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    if (magnitude > limit || (magnitude == limit && !negative))
        return NumeralOutOfRange;
    value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return NumeralParsed;
}

void CopyRangesInto(ByteWindow& window, std::initializer_list<TextRange> ranges) noexcept {
    for (TextRange range : ranges)
        FillWindow(window, range);
}

std::uint64_t TotalRangeLength(std::initializer_list<TextRange> ranges) noexcept {
    std::uint64_t total = 0;
    for (TextRange range : ranges)
        total += range.Length();
    return total;
}
