// Numbers formatted by the user's locale (digit grouping and separators), e.g. line numbers in
// messages.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

#include <cstdint>

// The digits of `numeral` (ASCII: an optional '-', digits, optionally '.' and digits) grouped by
// the locale, with `decimals` decimals; the plain digits when the system cannot format it.
AutoUString<UTF8> FormatNumberForLocale(TextRange numeral, std::uint32_t decimals);
AutoUString<UTF8> FormatUnsignedForLocale(std::uint64_t value);

// The group sizes of a locale grouping text ("3;2;0") as one number of their digits 1 to 9
// (32); every other character is skipped.
std::uint32_t GroupingFromLocaleText(TextRange grouping) noexcept;
