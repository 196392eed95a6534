// The double value of a JSON number text with a fraction: an optional '-', integer digits, '.',
// fraction digits and an optional exponent (e or E, an optional sign, digits). The text has been
// checked by the parser.
#pragma once

#include "foundation/core/TextRange.h"

// Computed in double arithmetic, not correctly rounded: ((integer digits) + (fraction digits) x
// 1/10^k) x 10^E, or x 1/10^-E for a negative exponent, with powers of ten by square-and-multiply.
// Where that formula breaks down at the edges of the range (a power of ten beyond the double
// range) the scaling is redone in long double, so every value a double can hold stays finite and
// non-zero; a zero mantissa gives zero whatever the exponent, and the exponent saturates.
double DecimalToDouble(TextRange text) noexcept;
