#include "foundation/encoders/CRLFLineEnds.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Converted(std::string_view text) {
    return std::string(ToCRLFLineEnds(text).View());
}

TEST(CRLFLineEnds, PairsStayAndLoneLineFeedsAndCarriageReturnsBecomePairs) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\nb\r", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"\r", "\r\n"},
        {"\n", "\r\n"},
        {"\r\r", "\r\n\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\n\r", "\r\n\r\n"},
        {"x\n\ry", "x\r\n\r\ny"},
        {"x\ry", "x\r\ny"},
        {"\r\n\r\n", "\r\n\r\n"},
        {"\r\r\n", "\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Converted(c.text), c.expected) << testing::PrintToString(std::string(c.text));
}

TEST(CRLFLineEnds, LongTextsConvertWhole) {
    std::string line(100, 'x');
    EXPECT_EQ(Converted(line), line);
    EXPECT_EQ(Converted(line + "\n" + line + "\r"), line + "\r\n" + line + "\r\n");
}

TEST(CRLFLineEnds, PiecesKeepTheStateOfTheirStream) {
    struct Case {
        std::vector<std::string_view> pieces;
        std::vector<std::string_view> expected;
    } cases[] = {
        // A CR LF split across two pieces stays one line end.
        {{"a\r", "\nb"}, {"a\r\n", "b"}},
        {{"a\r", "", "\nb"}, {"a\r\n", "", "b"}},
        {{"a\r", "\n", "\n"}, {"a\r\n", "", "\r\n"}},
        // Only an LF right after the CR is its second half.
        {{"a\r", "b\n"}, {"a\r\n", "b\r\n"}},
        {{"a\r", "\r\n"}, {"a\r\n", "\r\n"}},
        {{"a\n", "\nb"}, {"a\r\n", "\r\nb"}},
        {{"a\r\n", "\nb"}, {"a\r\n", "\r\nb"}},
    };
    for (const auto& c : cases) {
        CRLFLineEnds stream;
        std::vector<std::string> seen;
        for (auto piece : c.pieces)
            seen.emplace_back(stream.Convert(piece).View());
        EXPECT_EQ(seen, std::vector<std::string>(c.expected.begin(), c.expected.end()))
            << testing::PrintToString(c.pieces);
    }
}

// The rule byte by byte: an LF after a CR stays, any other LF becomes CR LF, a byte other than
// LF after a CR gets an LF before it, and a CR at the very end gets one after it.
std::string ByteByByte(const std::string& text) {
    std::string out;
    char previous = '\0';
    for (char unit : text) {
        if (unit == '\n' && previous != '\r')
            out += '\r';
        else if (unit != '\n' && previous == '\r')
            out += '\n';
        out += unit;
        previous = unit;
    }
    if (previous == '\r')
        out += '\n';
    return out;
}

TEST(CRLFLineEnds, AnyTextAndAnySplitOfItFollowTheRule) {
    std::mt19937 random(2026);
    const char alphabet[] = {'a', 'b', 'c', 'd', 'e', 'f', '\r', '\n'};
    for (int round = 0; round < 3000; ++round) {
        // Short texts dense with line ends, long ones with a few, and long ones without CR (a
        // program's usual output, converted on a path of its own) whose LFs fall anywhere.
        const int kind = round % 3;
        int length = std::uniform_int_distribution(0, kind == 0   ? 12
                                                      : kind == 1 ? 300
                                                                  : 1000)(random);
        int last = kind == 0 ? 7 : 7 + 40;
        std::string text;
        for (int n = 0; n < length; ++n) {
            int pick = std::uniform_int_distribution(0, last)(random);
            char unit = alphabet[pick < 7 ? pick : pick == 7 ? 7 : pick % 6];
            text += kind == 2 && unit == '\r' ? '\n' : unit;
        }
        std::string expected = ByteByByte(text);
        ASSERT_EQ(Converted(text), expected) << testing::PrintToString(text);
        CRLFLineEnds stream;
        std::string joined;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t piece =
                std::uniform_int_distribution<std::size_t>(0, kind == 2 ? 400 : 20)(random);
            joined += stream.Convert(std::string_view(text).substr(at, piece)).View();
            at += piece;
        }
        ASSERT_EQ(joined, expected) << testing::PrintToString(text);
    }
}

} // namespace
