#include "win32/CodePages.h"

#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

std::u16string Widen(std::string_view bytes, std::uint32_t flags, int* result) {
    int size = static_cast<int>(bytes.size());
    *result = win32::MultiByteToWideChar(win32::CP_UTF8, flags, bytes.data(), size, nullptr, 0);
    if (*result == 0)
        return {};
    std::u16string out(static_cast<std::size_t>(*result), u'\0');
    *result =
        win32::MultiByteToWideChar(win32::CP_UTF8, flags, bytes.data(), size, out.data(), *result);
    out.resize(static_cast<std::size_t>(*result));
    return out;
}

std::string Narrow(std::u16string_view units, std::uint32_t flags, int* result) {
    int size = static_cast<int>(units.size());
    *result = win32::WideCharToMultiByte(win32::CP_UTF8, flags, units.data(), size, nullptr, 0);
    if (*result == 0)
        return {};
    std::string out(static_cast<std::size_t>(*result), '\0');
    *result =
        win32::WideCharToMultiByte(win32::CP_UTF8, flags, units.data(), size, out.data(), *result);
    out.resize(static_cast<std::size_t>(*result));
    return out;
}

// Ill-formed UTF-8 and what the lenient conversion makes of it: one U+FFFD per maximal
// ill-formed subsequence, as Windows does.
struct InvalidUtf8Case {
    std::string_view bytes;
    std::u16string_view lenient;
};

const InvalidUtf8Case invalidUtf8[] = {
    {"\x80", u"\uFFFD"},
    {"a\xBF"
     "b",
     u"a\uFFFDb"},
    {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong '/'
    {"\xC1\xBF", u"\uFFFD\uFFFD"},                     // overlong
    {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},           // overlong three-byte
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded high surrogate
    {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},           // encoded low surrogate
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
    {"\xF5\x80", u"\uFFFD\uFFFD"},
    {"\xFF", u"\uFFFD"},
    {"\xE2\x82", u"\uFFFD"},   // truncated sequence at the end
    {"\xE2\x82x", u"\uFFFDx"}, // truncated before ASCII
    {"\xF0\x9F\x98", u"\uFFFD"},
};

TEST(CodePages, StrictUtf8ToUtf16FailsOnIllFormedInput) {
    for (const auto& c : invalidUtf8) {
        int result = -1;
        win32::SetLastError(0);
        Widen(c.bytes, win32::MB_ERR_INVALID_CHARS, &result);
        EXPECT_EQ(result, 0) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(win32::GetLastError(), win32::ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(CodePages, LenientUtf8ToUtf16SubstitutesReplacementCharacters) {
    for (const auto& c : invalidUtf8) {
        int result = -1;
        std::u16string out = Widen(c.bytes, 0, &result);
        EXPECT_EQ(out, c.lenient) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(result, static_cast<int>(c.lenient.size()));
    }
}

struct LoneSurrogateCase {
    std::u16string_view units;
    std::string_view lenient;
};

const LoneSurrogateCase loneSurrogates[] = {
    {u"\xD800", "\xEF\xBF\xBD"},
    {u"a\xDC00", "a\xEF\xBF\xBD"},
    {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // reversed pair
    {u"\xD800"
     u"b",
     "\xEF\xBF\xBD"
     "b"},
    {u"x\xDBFF", "x\xEF\xBF\xBD"},
};

TEST(CodePages, StrictUtf16ToUtf8FailsOnLoneSurrogates) {
    for (const auto& c : loneSurrogates) {
        int result = -1;
        win32::SetLastError(0);
        Narrow(c.units, win32::WC_ERR_INVALID_CHARS, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(win32::GetLastError(), win32::ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(CodePages, LenientUtf16ToUtf8SubstitutesReplacementCharacters) {
    for (const auto& c : loneSurrogates) {
        int result = -1;
        EXPECT_EQ(Narrow(c.units, 0, &result), c.lenient);
    }
}

TEST(CodePages, WellFormedTextRoundTripsStrictly) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBE"; // A é € 😀 U+FFFE
    int result = 0;
    std::u16string wide = Widen(text, win32::MB_ERR_INVALID_CHARS, &result);
    EXPECT_EQ(wide, u"A\u00E9\u20AC\U0001F600\uFFFE");
    EXPECT_EQ(Narrow(wide, win32::WC_ERR_INVALID_CHARS, &result), text);
}

TEST(CodePages, AnsiCodePageIsUtf8) {
    EXPECT_EQ(win32::GetACP(), win32::CP_UTF8);
    char16_t out[8];
    EXPECT_EQ(win32::MultiByteToWideChar(win32::CP_ACP, 0, "\xC3\xA9", 2, out, 8), 1);
    EXPECT_EQ(out[0], u'\u00E9');
}

TEST(CodePages, TerminatedSourceCountsItsTerminator) {
    EXPECT_EQ(win32::MultiByteToWideChar(win32::CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    char out[8] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(win32::WideCharToMultiByte(win32::CP_UTF8, 0, u"ab", -1, out, 8), 3);
    EXPECT_EQ(std::string_view(out, 3), std::string_view("ab\0", 3));
}

TEST(CodePages, ArgumentErrorsFollowWindows) {
    char16_t small[2];
    struct Case {
        const char* name;
        int result;
        win32::DWORD error;
    };
    auto call = [](auto f) {
        win32::SetLastError(0);
        int r = f();
        return std::pair{r, win32::GetLastError()};
    };
    auto [r1, e1] =
        call([&] { return win32::MultiByteToWideChar(win32::CP_UTF8, 0, "abc", 3, small, 2); });
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(e1, win32::ERROR_INSUFFICIENT_BUFFER);
    auto [r2, e2] = call([&] { return win32::MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0); });
    EXPECT_EQ(r2, 0);
    EXPECT_EQ(e2, win32::ERROR_INVALID_PARAMETER);
    auto [r3, e3] =
        call([&] { return win32::MultiByteToWideChar(win32::CP_UTF8, 0, "abc", 0, nullptr, 0); });
    EXPECT_EQ(r3, 0);
    EXPECT_EQ(e3, win32::ERROR_INVALID_PARAMETER);
    auto [r4, e4] = call(
        [&] { return win32::WideCharToMultiByte(win32::CP_UTF8, 0x400, u"a", 1, nullptr, 0); });
    EXPECT_EQ(r4, 0);
    EXPECT_EQ(e4, win32::ERROR_INVALID_FLAGS);
    auto [r5, e5] = call(
        [&] { return win32::WideCharToMultiByte(win32::CP_UTF8, 0, u"a", 1, nullptr, 0, "?"); });
    EXPECT_EQ(r5, 0);
    EXPECT_EQ(e5, win32::ERROR_INVALID_PARAMETER);
}

} // namespace
