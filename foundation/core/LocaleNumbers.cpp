#include "foundation/core/LocaleNumbers.h"

#include "foundation/core/Transcoding.h"
#include "foundation/encoders/Numerals.h"
#include "win32/Locale.h"

namespace {

// A locale value read into a buffer of the Windows size; empty when the locale lacks it.
template <std::size_t N>
struct LocaleText {
    char text[N] = {};
    explicit LocaleText(win32::LCTYPE type) {
        if (win32::GetLocaleInfoA(win32::LOCALE_USER_DEFAULT, type, text, N) == 0)
            text[0] = 0;
    }
    TextRange Text() const noexcept { return TextRange(text); }
};

template <std::size_t N>
struct WideLocaleText {
    char16_t text[N] = {};
    explicit WideLocaleText(win32::LCTYPE type) {
        if (win32::GetLocaleInfoW(win32::LOCALE_USER_DEFAULT, type, text, N) == 0)
            text[0] = 0;
    }
};

} // namespace

std::uint32_t GroupingFromLocaleText(TextRange grouping) noexcept {
    std::uint32_t value = 0;
    for (const char* p = grouping.begin; p < grouping.end; ++p)
        if (*p >= '1' && *p <= '9')
            value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    return value;
}

AutoUString<UTF8> FormatNumberForLocale(TextRange numeral, std::uint32_t decimals) {
    AsciiTextRange ascii(numeral.begin, numeral.end);
    AutoUString<UTF16> value = TerminatedU16Copy(AsciiToU16(ascii));

    LocaleText<2> leadingZero(win32::LOCALE_ILZERO);
    LocaleText<10> grouping(win32::LOCALE_SGROUPING);
    WideLocaleText<8> decimal(win32::LOCALE_SDECIMAL);
    WideLocaleText<8> thousand(win32::LOCALE_STHOUSAND);
    LocaleText<2> negativeOrder(win32::LOCALE_INEGNUMBER);

    win32::NUMBERFMTW format{};
    format.NumDigits = decimals;
    format.LeadingZero = ParseDecimal32(leadingZero.Text());
    format.Grouping = GroupingFromLocaleText(grouping.Text());
    format.lpDecimalSep = decimal.text;
    format.lpThousandSep = thousand.text;
    format.NegativeOrder = ParseDecimal32(negativeOrder.Text());

    int size =
        win32::GetNumberFormatW(win32::LOCALE_USER_DEFAULT, 0, value.Begin(), &format, nullptr, 0);
    if (size == 0)
        return AsciiToU8(ascii);
    AutoUString<UTF16> formatted;
    formatted.Allocate(static_cast<std::size_t>(size), 0);
    if (win32::GetNumberFormatW(win32::LOCALE_USER_DEFAULT, 0, value.Begin(), &format,
                                formatted.Begin(), size) == 0)
        return AsciiToU8(ascii);
    return U8FromU16(U16TextRange(formatted.Begin()));
}

AutoUString<UTF8> FormatUnsignedForLocale(std::uint64_t value) {
    return FormatNumberForLocale(FormatUInt64(value), 0);
}
