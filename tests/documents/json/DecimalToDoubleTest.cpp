#include "documents/json/DecimalToDouble.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

double Convert(const std::string& text) {
    return DecimalToDouble(TextRange(text));
}

// Powers of ten by square-and-multiply from 10.0, as the conversion computes them.
double Power(unsigned exponent) {
    double result = 1;
    double power = 10;
    for (; exponent != 0; exponent >>= 1) {
        if (exponent & 1)
            result *= power;
        power *= power;
    }
    return result;
}

TEST(DecimalToDouble, KeepsTheDoubleFormulaInsideTheRange) {
    EXPECT_EQ(Convert("1.5E-2"), 1.5 * (1 / Power(2)));
    EXPECT_EQ(Convert("1.0e5"), 100000.0);
    EXPECT_EQ(Convert("-2.5"), -2.5);
    EXPECT_EQ(Convert("12.375e+1"), 123.75);
    EXPECT_EQ(Convert("0.1"), 1 * (1 / Power(1)));
    EXPECT_EQ(Convert("3.14159e-7"), (3 + 14159 * (1 / Power(5))) * (1 / Power(7)));
    EXPECT_EQ(Convert("6.02214076e23"), (6 + 2214076 * (1 / Power(8))) * Power(23));
    // Not correctly rounded: the formula's own rounding is kept.
    EXPECT_EQ(Convert("9.999999999999999e22"), (9 + 999999999999999 * (1 / Power(15))) * Power(22));
}

struct EdgeCase {
    const char* text;
    double expected;
};

// Where the formula breaks down: powers of ten beyond the double range.
const EdgeCase edges[] = {
    {"0.0e400", 0.0},
    {"-0.0e400", -0.0},
    {"0.000e-99999", 0.0},
    {"1.7976931348623157e308", DBL_MAX},
    {"-1.7976931348623157e308", -DBL_MAX},
    {"0.1e309", 1e308},
    {"0.00001e313", 1e308},
    {"4.9e-324", std::numeric_limits<double>::denorm_min()},
    {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {"1.0e-309", 1e-309},
    {"100.0e-320", 1e-318},
    {"1.0e400", std::numeric_limits<double>::infinity()},
    {"-1.0e400", -std::numeric_limits<double>::infinity()},
    {"1.0e-400", 0.0},
    {"2.0e-324", 0.0},
};

TEST(DecimalToDouble, ValuesADoubleHoldsStayFiniteAndNonZero) {
    for (const auto& edge : edges) {
        const double value = Convert(edge.text);
        EXPECT_FALSE(std::isnan(value)) << edge.text;
        EXPECT_EQ(std::signbit(value), std::signbit(edge.expected)) << edge.text;
        if (std::isinf(edge.expected) || edge.expected == 0) {
            EXPECT_EQ(value, edge.expected) << edge.text;
        } else {
            // Within one unit in the last place of the correctly rounded value.
            EXPECT_LE(std::fabs(value - edge.expected),
                      std::fabs(std::nextafter(edge.expected, 0.0) - edge.expected))
                << edge.text << " gives " << value;
        }
    }
}

TEST(DecimalToDouble, ExponentsOfAnyLengthSaturate) {
    const std::string digits(100, '9');
    EXPECT_EQ(Convert("1.0e" + digits), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Convert("1.0e+" + digits), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Convert("-1.0e" + digits), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(Convert("1.0e-" + digits), 0.0);
    EXPECT_EQ(Convert("0.0e" + digits), 0.0);
    // Leading zeros do not count: the exponent is still small.
    EXPECT_EQ(Convert("1.5e" + std::string(120, '0') + "2"), 150.0);
    EXPECT_EQ(Convert("2.0e00000000000000000000000000000000000004294967297"),
              Convert("2.0e4294967297"));
}

TEST(DecimalToDouble, LongMantissasStayInRange) {
    // 127 digits before the point and a tiny exponent: the scale is redone, not lost.
    const std::string large = "1" + std::string(126, '0') + ".0";
    EXPECT_NEAR(Convert(large + "e-400") / 1e-274, 1.0, 1e-12);
    const std::string small = "0." + std::string(125, '0') + "1";
    EXPECT_NEAR(Convert(small + "e400") / 1e274, 1.0, 1e-12);
}

} // namespace
