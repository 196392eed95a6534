#include "foundation/encoders/Numerals.h"

#include "foundation/encoders/NumeralErrors.h"

#include <cinttypes>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

TEST(Numerals, FormattingEdges) {
    EXPECT_EQ(FormatUInt32(7, 3).View(), "007");
    EXPECT_EQ(FormatUInt64(0, 1).View(), "0");
    EXPECT_EQ(FormatUInt64(0, 0).View(), "");
    EXPECT_EQ(FormatUInt64(UINT64_MAX, 0).View(), "18446744073709551615");
    EXPECT_EQ(FormatUInt64(42, 20).View(), "00000000000000000042");
    EXPECT_EQ(FormatUInt32(UINT32_MAX, 1).View(), "4294967295");
    EXPECT_EQ(FormatHexUInt32(255, 4).View(), "00ff");
    EXPECT_EQ(FormatHexUInt64(UINT64_MAX, 1).View(), "ffffffffffffffff");
    EXPECT_EQ(FormatHexUInt64(0xABC, 0).View(), "abc");
    EXPECT_EQ(FormatInt64(-5, 3).View(), "-005");
    EXPECT_EQ(FormatInt64(5, 3).View(), "005");
    EXPECT_EQ(FormatInt64(0, 1).View(), "0");
    EXPECT_EQ(FormatInt64(INT64_MIN, 1).View(), "-9223372036854775808");
    EXPECT_EQ(FormatInt64(-1, 20).View(), "-00000000000000000001");
    // The signed buffer holds 21 bytes: a positive value may use them all for digits.
    EXPECT_EQ(FormatInt64(1, 21).View(), "000000000000000000001");
    EXPECT_EQ(FormatInt64(INT64_MIN, 20).View(), "-09223372036854775808");
    EXPECT_EQ(FormatInt64(INT64_MAX, 1).View(), "9223372036854775807");
}

TEST(Numerals, FormattedTextIsTerminated) {
    auto text = FormatUInt64(123456, 1);
    EXPECT_STREQ(text.CString(), "123456");
    auto full = FormatHexUInt32(0xdeadbeef, 8);
    EXPECT_STREQ(full.CString(), "deadbeef");
}

TEST(Numerals, MinimumAboveCapacityThrows) {
    EXPECT_THROW(FormatUInt64(1, 25), ConstDataCapacityExceeded);
    EXPECT_THROW(FormatUInt32(1, 11), ConstDataCapacityExceeded);
    EXPECT_THROW(FormatHexUInt32(1, 9), ConstDataCapacityExceeded);
    EXPECT_THROW(FormatInt64(-1, 21), ConstDataCapacityExceeded);
    EXPECT_THROW(FormatInt64(1, 22), ConstDataCapacityExceeded);
    EXPECT_NO_THROW(FormatHexUInt64(1, 16));
}

TEST(Numerals, FormattingMatchesPrintfOverManyValues) {
    std::uint64_t value = 1;
    for (int i = 0; i < 2000; ++i) {
        value = value * 6364136223846793005ULL + 1442695040888963407ULL;
        std::uint64_t v = value >> (i % 64);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%" PRIu64, v);
        EXPECT_EQ(FormatUInt64(v).View(), expected);
        std::snprintf(expected, sizeof expected, "%" PRIx64, v);
        EXPECT_EQ(FormatHexUInt64(v).View(), expected);
        auto s = static_cast<std::int64_t>(v);
        std::snprintf(expected, sizeof expected, "%" PRId64, s);
        EXPECT_EQ(FormatInt64(s).View(), expected);
    }
}

struct Parse32Case {
    const char* text;
    int result;
    std::uint32_t value;
};

const Parse32Case parse32Cases[] = {
    {"0", 0, 0},
    {"4294967295", 0, 4294967295u},
    {"0004294967295", 0, 4294967295u},
    {"4294967296", 2, 0},
    {"18446744073709551615", 2, 0},
    {"18446744073709551616", 2, 0},  // 64-bit overflow
    {"99999999999999999999x", 2, 0}, // overflow wins over a later non-digit
    {"12x99999999999999999999", 1, 0},
    {"", 1, 0},
    {"+1", 1, 0},
    {"-1", 1, 0},
    {" 1", 1, 0},
    {"1 ", 1, 0},
};

TEST(Numerals, ParseDecimal32IsStrict) {
    for (const auto& c : parse32Cases) {
        std::uint32_t value = 12345;
        EXPECT_EQ(TryParseDecimal32(TextRange(c.text), value), c.result) << c.text;
        EXPECT_EQ(value, c.result == 0 ? c.value : 12345u) << c.text;
        EXPECT_EQ(ParseDecimal32OrDefault(TextRange(c.text), 77), c.result == 0 ? c.value : 77u);
        if (c.result == 0)
            EXPECT_EQ(ParseDecimal32(TextRange(c.text)), c.value);
        else if (c.result == 1)
            EXPECT_THROW(ParseDecimal32(TextRange(c.text)), NotANumeral) << c.text;
        else
            EXPECT_THROW(ParseDecimal32(TextRange(c.text)), NumeralTooLarge) << c.text;
    }
}

struct Parse64Case {
    const char* text;
    int result;
    std::int64_t value;
};

const Parse64Case parse64Cases[] = {
    {"-", 1, 0},
    {"+", 1, 0},
    {"", 1, 0},
    {"+0", 0, 0},
    {"-0", 0, 0},
    {"123", 0, 123},
    {"-123", 0, -123},
    {"9223372036854775807", 0, INT64_MAX},
    {"9223372036854775808", 2, 0},
    {"+9223372036854775808", 2, 0},
    {"-9223372036854775808", 0, INT64_MIN},
    {"-9223372036854775809", 2, 0},
    {"--1", 1, 0},
    {"1-", 1, 0},
    {"99999999999999999999999", 2, 0},
};

TEST(Numerals, TryParseDecimalInt64) {
    for (const auto& c : parse64Cases) {
        std::int64_t value = 55;
        EXPECT_EQ(TryParseDecimalInt64(TextRange(c.text), value), c.result) << c.text;
        EXPECT_EQ(value, c.result == 0 ? c.value : 55) << c.text;
    }
}

TEST(Numerals, OverflowChecks) {
    EXPECT_TRUE(CanAddUInt32(UINT32_MAX - 1, 1));
    EXPECT_FALSE(CanAddUInt32(UINT32_MAX, 1));
    EXPECT_TRUE(CanAddUInt64(UINT64_MAX, 0));
    EXPECT_FALSE(CanAddUInt64(UINT64_MAX - 1, 2));
    EXPECT_TRUE(CanMultiplyUInt32(0, UINT32_MAX));
    EXPECT_TRUE(CanMultiplyUInt32(65535, 65537));
    EXPECT_FALSE(CanMultiplyUInt32(65536, 65536));
    EXPECT_TRUE(CanMultiplyUInt64(4294967296ULL, 4294967295ULL));
    EXPECT_FALSE(CanMultiplyUInt64(4294967296ULL, 4294967296ULL));
}

TEST(Numerals, CopyRangesIntoCutsToTheRoom) {
    char buffer[5];
    ByteWindow window(buffer, buffer + 5);
    CopyRangesInto(window, {TextRange("abc"), TextRange(), TextRange("defg")});
    EXPECT_EQ(std::string(window.Done().View()), "abcde");
    EXPECT_EQ(TotalRangeLength({TextRange("abc"), TextRange(), TextRange("defg")}), 7u);
}

} // namespace
