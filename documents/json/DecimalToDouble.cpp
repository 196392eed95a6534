#include "documents/json/DecimalToDouble.h"

#include <cmath>

namespace {

// Far beyond any exponent that can still matter for a mantissa of at most 128 digits, and far
// below the overflow of an int.
constexpr int ExponentLimit = 100000;

bool IsDigit(char byte) noexcept {
    return byte >= '0' && byte <= '9';
}

template <typename Real>
Real PowerOfTen(unsigned exponent) noexcept {
    Real result = 1;
    Real power = 10;
    for (; exponent != 0; exponent >>= 1) {
        if (exponent & 1)
            result *= power;
        power *= power;
    }
    return result;
}

template <typename Real>
Real Scale(Real mantissa, int exponent) noexcept {
    if (exponent >= 0)
        return mantissa * PowerOfTen<Real>(static_cast<unsigned>(exponent));
    return mantissa * (Real(1) / PowerOfTen<Real>(static_cast<unsigned>(-exponent)));
}

} // namespace

double DecimalToDouble(TextRange text) noexcept {
    const char* position = text.begin;
    const char* end = text.end;
    const bool negative = position < end && *position == '-';
    if (negative)
        ++position;
    double integer = 0;
    for (; position < end && IsDigit(*position); ++position)
        integer = integer * 10 + (*position - '0');
    double fraction = 0;
    unsigned fractionDigits = 0;
    if (position < end && *position == '.') {
        for (++position; position < end && IsDigit(*position); ++position, ++fractionDigits)
            fraction = fraction * 10 + (*position - '0');
    }
    int exponent = 0;
    if (position < end && (*position == 'e' || *position == 'E')) {
        ++position;
        const bool negativeExponent = position < end && *position == '-';
        if (position < end && (*position == '-' || *position == '+'))
            ++position;
        for (; position < end && IsDigit(*position); ++position) {
            if (exponent < ExponentLimit)
                exponent = exponent * 10 + (*position - '0');
        }
        if (exponent > ExponentLimit)
            exponent = ExponentLimit;
        if (negativeExponent)
            exponent = -exponent;
    }

    const double mantissa = integer + fraction * (1.0 / PowerOfTen<double>(fractionDigits));
    double value = mantissa;
    if (mantissa != 0) {
        value = Scale(mantissa, exponent);
        if (value == 0 || !std::isfinite(value))
            value = static_cast<double>(Scale<long double>(mantissa, exponent));
    }
    return negative ? -value : value;
}
