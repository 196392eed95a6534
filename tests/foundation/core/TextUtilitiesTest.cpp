#include "foundation/core/TextUtilities.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Strings(const std::vector<TextRange>& ranges) {
    std::vector<std::string> result;
    for (const auto& range : ranges)
        result.emplace_back(range.View());
    return result;
}

TEST(TextRange, LengthAndEmptiness) {
    const char text[] = "abcdef";
    EXPECT_EQ(TextRange(text).Length(), 6u);
    EXPECT_EQ(TextRange(text + 4, text + 1).Length(), 0u);
    EXPECT_TRUE(TextRange(text + 4, text + 1).IsEmpty());
    EXPECT_TRUE(TextRange(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(TextRange(static_cast<const char*>(nullptr)).begin, nullptr);
}

TEST(TextLess, ByteOrder) {
    const char text[] = "xyz";
    struct Case {
        TextRange a, b;
        bool less;
    } cases[] = {
        {"", "a", true},
        {"a", "", false},
        {"", TextRange(text + 2, text), false}, // both empty
        {"ab", "abc", true},
        {"abc", "ab", false},
        {"abc", "abd", true},
        {"abd", "abc", false},
        {"abc", "abc", false},
        {"a\x80", "a\x7f", false}, // bytes compare as unsigned
        {"B", "a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextLess(c.a, c.b), c.less) << c.a.View() << " < " << c.b.View();
}

TEST(TextEquals, Cases) {
    const char one[] = "abc";
    const char two[] = "xabc";
    EXPECT_TRUE(TextEquals(TextRange(one, one), TextRange(two + 3, two + 1)));
    EXPECT_TRUE(TextEquals(one, TextRange(two + 1, two + 4)));
    EXPECT_FALSE(TextEquals("abc", "abcd"));
    EXPECT_FALSE(TextEquals("abc", "abd"));
}

TEST(EqualsIgnoringAsciiCase, Cases) {
    struct Case {
        TextRange a, b;
        bool equal;
    } cases[] = {
        {"Content-Type", "content-TYPE", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "abcd", false},
        {"\xC3\x89", "\xC3\xA9", false}, // non-ASCII letters are not folded
        {"@[", "`{", false},             // neighbours of the letter ranges are not folded
    };
    for (const auto& c : cases)
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a.View() << " ~ " << c.b.View();
}

TEST(CompareCStringWithText, Cases) {
    struct Case {
        const char* cString;
        TextRange text;
        int expected;
    } cases[] = {
        {"abc", "abc", 0},  {"ab", "abc", -1}, {"abc", "ab", 'c'}, {"abd", "abc", 1},
        {"abc", "abd", -1}, {"", "", 0},       {"", "a", -1},      {"\xff", "a", 0xff - 'a'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareCStringWithText(c.cString, c.text), c.expected) << c.cString;
}

TEST(ConcatenateText, JoinsAndSizes) {
    AutoUString<UTF8> joined = ConcatenateText(std::string(40, 'a'), std::string(30, 'b'));
    EXPECT_EQ(joined.View(), std::string(40, 'a') + std::string(30, 'b'));
    EXPECT_EQ(joined.Capacity(), 70u);
    EXPECT_EQ(ConcatenateText("key", "=value").View(), "key=value");
    EXPECT_EQ(ConcatenateText(TextRange(), "").Length(), 0u);
    EXPECT_EQ(ConcatenateText(U16TextRange(u"ab"), U16TextRange(u"c")).View(), u"abc");
}

TEST(SplitText, Cases) {
    struct Case {
        const char* text;
        const char* separator;
        bool trim, keepEmpty;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,b,c", ",", false, false, {"a", "b", "c"}},
        {"a,,b", ",", false, false, {"a", "b"}},
        {"a,,b", ",", false, true, {"a", "", "b"}},
        {"a,b,", ",", false, false, {"a", "b"}},
        {"a,b,", ",", false, true, {"a", "b", ""}},
        {",a", ",", false, true, {"", "a"}},
        {"", ",", false, false, {}},
        {"", ",", false, true, {""}},
        {" a , b ,  ", ",", true, false, {"a", "b"}},
        {" a , b ,  ", ",", true, true, {"a", "b", ""}},
        {" a , b ", ",", false, false, {" a ", " b "}},
        {"a::b:c", "::", false, false, {"a", "b:c"}},
        {"abc", "", false, false, {"abc"}},
        {"abc", ";", false, false, {"abc"}},
        {"ab", "abc", false, false, {"ab"}}, // separator longer than the rest
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Strings(SplitText(c.text, c.separator, c.trim, c.keepEmpty)), c.pieces)
            << "'" << c.text << "' by '" << c.separator << "'";
    }
}

TEST(SplitText, PiecesPointIntoTheText) {
    const std::string text = "one two";
    auto pieces = SplitText(text, " ", false, false);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].begin, text.data());
    EXPECT_EQ(pieces[1].begin, text.data() + 4);
}

TEST(TrimWhiteSpace, Cases) {
    struct Case {
        const char* text;
        const char* trimmed;
        const char* leadingTrimmed;
    } cases[] = {
        {" \tx \r\n", "x", "x \r\n"},
        {"\v\f", "\v\f", "\v\f"}, // VT and FF are not white space
        {"  ", "", ""},
        {"", "", ""},
        {"a b", "a b", "a b"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}, // nor are bytes from 0x80 up
        {"\n\nab", "ab", "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimWhiteSpace(c.text).View(), c.trimmed) << c.text;
        EXPECT_EQ(TrimLeadingWhiteSpace(c.text).View(), c.leadingTrimmed) << c.text;
    }
}

TEST(ReplaceAllText, Cases) {
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        const char16_t* replacement;
        const char16_t* expected;
    } cases[] = {
        {u"a/b/c", u"/", u"\\", u"a\\b\\c"},
        {u"aaaa", u"aa", u"b", u"bb"}, // no overlap
        {u"aaa", u"aa", u"x", u"xa"},
        {u"abc", u"", u"x", u"abc"},
        {u"", u"a", u"x", u""},
        {u"abc", u"abc", u"", u""},
        {u"xabcx", u"abc", u"-", u"x-x"},
        {u"abc", u"z", u"y", u"abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAllText(c.text, c.pattern, c.replacement).View(), c.expected);
}

} // namespace
