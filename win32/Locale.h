// The user's locale as GetLocaleInfo and GetNumberFormatW see it. There is no locale database
// behind this stand-in: the user's default locale is English (United States), whose number
// conventions are held in Locale.cpp.
#pragma once

#include <cstdint>

namespace win32 {

using LCID = std::uint32_t;
using LCTYPE = std::uint32_t;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
inline constexpr LCTYPE LOCALE_SGROUPING = 0x10;
inline constexpr LCTYPE LOCALE_ILZERO = 0x12;
inline constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;

struct NUMBERFMTW {
    std::uint32_t NumDigits;
    std::uint32_t LeadingZero;
    std::uint32_t Grouping; // digits of the group sizes, e.g. 3 for "3;0", 32 for "3;2;0"
    const char16_t* lpDecimalSep;
    const char16_t* lpThousandSep;
    std::uint32_t NegativeOrder;
};

// Copies the value with its terminator; a length of 0 asks for the size. Returns the units
// written or needed, or 0 with ERROR_INVALID_PARAMETER, ERROR_INVALID_FLAGS or
// ERROR_INSUFFICIENT_BUFFER.
int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t* data, int length) noexcept;
int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int length) noexcept;

// Formats a number text (an optional '-', digits, optionally '.' and more digits) by the
// format given, or by the locale's own when format is null. Rounds to NumDigits decimals.
// A length of 0 asks for the size (terminator included).
int GetNumberFormatW(LCID locale, std::uint32_t flags, const char16_t* value,
                     const NUMBERFMTW* format, char16_t* numberText, int length) noexcept;

} // namespace win32
