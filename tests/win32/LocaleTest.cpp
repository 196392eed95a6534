#include "win32/Locale.h"

#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::u16string Format(const char16_t* value, const win32::NUMBERFMTW* format) {
    int size = win32::GetNumberFormatW(win32::LOCALE_USER_DEFAULT, 0, value, format, nullptr, 0);
    if (size == 0)
        return u"<failed>";
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    EXPECT_EQ(
        win32::GetNumberFormatW(win32::LOCALE_USER_DEFAULT, 0, value, format, out.data(), size),
        size);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

TEST(Locale, UserDefaultIsEnglishUnitedStates) {
    struct Case {
        win32::LCTYPE type;
        std::string_view text;
    } cases[] = {{win32::LOCALE_SDECIMAL, "."},
                 {win32::LOCALE_STHOUSAND, ","},
                 {win32::LOCALE_SGROUPING, "3;0"},
                 {win32::LOCALE_ILZERO, "1"},
                 {win32::LOCALE_INEGNUMBER, "1"}};
    for (const auto& c : cases) {
        char text[10] = {};
        EXPECT_EQ(win32::GetLocaleInfoA(win32::LOCALE_USER_DEFAULT, c.type, text, 10),
                  static_cast<int>(c.text.size() + 1));
        EXPECT_EQ(std::string_view(text), c.text);
        char16_t wide[8] = {};
        EXPECT_EQ(win32::GetLocaleInfoW(win32::LOCALE_USER_DEFAULT, c.type, wide, 8),
                  static_cast<int>(c.text.size() + 1));
        EXPECT_EQ(std::u16string(wide), std::u16string(c.text.begin(), c.text.end()));
    }
    char tooSmall[2];
    EXPECT_EQ(
        win32::GetLocaleInfoA(win32::LOCALE_USER_DEFAULT, win32::LOCALE_SGROUPING, tooSmall, 2), 0);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_INSUFFICIENT_BUFFER);
}

TEST(Locale, NumbersAreGroupedAndRounded) {
    win32::NUMBERFMTW plain{0, 1, 3, u".", u",", 1};
    win32::NUMBERFMTW indian{0, 1, 32, u".", u",", 1};
    win32::NUMBERFMTW noRepeat{0, 1, 30, u".", u",", 1};
    win32::NUMBERFMTW twoDecimals{2, 1, 3, u".", u",", 0};
    win32::NUMBERFMTW noLeadingZero{2, 0, 3, u",", u".", 3};
    struct Case {
        const char16_t* value;
        const win32::NUMBERFMTW* format;
        std::u16string_view expected;
    } cases[] = {
        {u"0", &plain, u"0"},
        {u"999", &plain, u"999"},
        {u"1000", &plain, u"1,000"},
        {u"18446744073709551615", &plain, u"18,446,744,073,709,551,615"},
        {u"123456789", &indian, u"12,34,56,789"},
        {u"123456789", &noRepeat, u"123456,789"},
        {u"-1234.5", &twoDecimals, u"(1,234.50)"},
        {u"0.125", &twoDecimals, u"0.13"},
        {u"999.995", &twoDecimals, u"1,000.00"},
        {u"0.5", &noLeadingZero, u",50"},
        {u"-1234.5", &noLeadingZero, u"1.234,50-"},
        {u"1234", nullptr, u"1,234.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, c.format), c.expected);
}

TEST(Locale, MalformedNumbersAreRejected) {
    win32::NUMBERFMTW plain{0, 1, 3, u".", u",", 1};
    for (const char16_t* value : {u"", u"-", u"12a", u"1.2.3", u" 1", u"."}) {
        win32::SetLastError(0);
        EXPECT_EQ(win32::GetNumberFormatW(win32::LOCALE_USER_DEFAULT, 0, value, &plain, nullptr, 0),
                  0);
        EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_PARAMETER);
    }
}

} // namespace
