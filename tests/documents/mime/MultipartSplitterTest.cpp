#include "documents/mime/MultipartSplitter.h"

#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/PartCollector.h"
#include "documents/mime/PieceFeeding.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Parts = std::vector<std::string>;

// A literal with its NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

Parts Split(const std::string& boundary, const std::string& body,
            const testing_support::Pieces& pieces) {
    PartCollector collector(body);
    MultipartSplitter splitter(boundary, collector);
    testing_support::FeedLines(splitter, pieces);
    return collector.parts;
}

struct SplitCase {
    std::string body;
    Parts parts;
    std::string boundary = "b";
};

const std::string longBoundary(70, '=');

const SplitCase splitCases[] = {
    {"--b\r\nx\r\n--b--\r\n", {"x"}},
    // Preamble and epilogue are dropped, delimiters in the epilogue too.
    {"pre\r\n--b\r\nx\r\ny\r\n--b\r\nz\r\n--b--\r\nepi\r\n--b\r\nw", {"x\r\ny", "z"}},
    {"--b\nx\ny\n--b--", {"x\ny"}},
    {"--b\rx\r--b--", {"x"}},
    // Whatever follows the boundary on its line, a delimiter it stays.
    {"--b  \r\nx\r\n--bb\r\ny\r\n--b-\r\nz\r\n--b--x\r\n", {"x", "y", "z"}},
    // Delimiter-like lines inside a part are content, byte for byte.
    {"--b\r\n--\r\n-\r\n--c\r\nx--b\r\n -b\r\n--B\r\n--b--",
     {"--\r\n-\r\n--c\r\nx--b\r\n -b\r\n--B"}},
    // Without a close delimiter the last part ends with the data.
    {"--b\r\nx\r\n", {"x\r\n"}},
    {"--b\r\nx", {"x"}},
    {"--b\r\nx\r\n--b", {"x", ""}},
    {"--b", {""}},
    {"x\r\ny", {}},
    {"pre\r\n--b--\r\n--b\r\nx", {}},
    {"--b\r\n--b\r\n--b--", {"", ""}},
    {"--b\r\nx\r\n--b--\r\n--b\r\ny\r\n--b--", {"x"}},
    // Only the last line break before a delimiter is the delimiter's.
    {"--b\r\nx\r\n\r\n--b--", {"x\r\n"}},
    {"--b\r\n\r\n--b--", {""}},
    // Binary content keeps every byte, its line ends as they were.
    {Bytes("--b\r\n\x30\r\x82\n\n\r\x00--b\r\n--b--"), {Bytes("\x30\r\x82\n\n\r\x00--b")}},
    {"--simple boundary\r\nx\r\n--simple boundary--", {"x"}, "simple boundary"},
    {"--" + longBoundary + "\r\nx\r\n--" + longBoundary + "--", {"x"}, longBoundary},
};

TEST(MultipartSplitter, SplitsPartsWhateverThePieces) {
    for (const auto& c : splitCases)
        for (const auto& pieces : testing_support::EveryCut(c.body))
            EXPECT_EQ(Split(c.boundary, c.body, pieces), c.parts) << testing::PrintToString(pieces);
}

TEST(MultipartSplitter, RefusesABoundaryNoDelimiterCanBeMadeOf) {
    PartCollector collector("");
    MultipartSplitter splitter;
    EXPECT_THROW(splitter.SetUp("", collector), InvalidMIMEData);
    // 78 bytes would leave no room for the close delimiter's "--" in an 80-byte delimiter.
    EXPECT_THROW(splitter.SetUp(std::string(78, 'b'), collector), InvalidMIMEData);
    EXPECT_THROW(MultipartSplitter(std::string(71, 'b'), collector), InvalidMIMEData);
}

TEST(MultipartSplitter, ASecondSetUpSplitsTheNextBody) {
    PartCollector first("--a\r\nx\r\n--a--");
    MultipartSplitter splitter("a", first);
    testing_support::FeedLines(splitter, {"--a\r\nx\r\n--a--"});
    PartCollector second("--b\r\ny\r\n--a\r\n--b--");
    splitter.SetUp("b", second);
    testing_support::FeedLines(splitter, {"--b\r\ny\r\n--a\r\n--b--"});
    EXPECT_EQ(first.parts, Parts{"x"});
    EXPECT_EQ(second.parts, Parts{"y\r\n--a"});
}

} // namespace
