#include "documents/mime/SignatureSplitter.h"

#include "documents/mime/MultipartSplitter.h"
#include "documents/mime/PartCollector.h"
#include "documents/mime/PieceFeeding.h"
#include "foundation/streams/StringReceiver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// What a splitter over a multipart body with boundary "b" hands on.
struct Split {
    std::vector<std::string> content;
    std::string digested;
    std::vector<std::string> signatures;
    std::uint64_t contentStart;
    std::uint64_t contentEnd;
};

Split SplitSigned(const std::string& body, const testing_support::Pieces& pieces) {
    PartCollector content(body);
    PartCollector signatures(body);
    std::string digested;
    StringReceiver digests(digested);
    SignatureSplitter splitter;
    splitter.SetUp(content, digests, signatures);
    MultipartSplitter parts("b", splitter);
    testing_support::FeedLines(parts, pieces);
    return {content.parts, digested, signatures.parts, splitter.ContentStart(),
            splitter.ContentEnd()};
}

TEST(SignatureSplitter, DigestsTheContentInCanonicalFormAndPassesTheSignaturesOn) {
    const std::string body = "--b\nA: 1\n\nline\r\nlast\n--b\nsig 1\n--b\r\nsig 2\n\n--b--\n";
    for (const auto& pieces : testing_support::EveryCut(body)) {
        const Split split = SplitSigned(body, pieces);
        EXPECT_EQ(split.content, std::vector<std::string>{"A: 1\n\nline\r\nlast"});
        EXPECT_EQ(split.digested, "A: 1\r\n\r\nline\r\nlast");
        EXPECT_EQ(split.signatures, (std::vector<std::string>{"sig 1", "sig 2\n"}));
        EXPECT_EQ(split.contentStart, 4u);
        EXPECT_EQ(split.contentEnd, 20u);
    }
}

// The digests take the content gathered in a buffer: lines shorter and longer than it, and lines
// that fill it exactly, must reach them whole and in order.
TEST(SignatureSplitter, DigestsContentLargerThanItsBufferWhole) {
    std::string lines;
    std::string canonical;
    for (const std::size_t length :
         {std::size_t{1}, SignatureSplitter::DigestBufferSize - 3, std::size_t{0},
          SignatureSplitter::DigestBufferSize - 2, SignatureSplitter::DigestBufferSize,
          3 * SignatureSplitter::DigestBufferSize + 5, std::size_t{7}}) {
        std::string line(length, static_cast<char>('a' + length % 26));
        lines += line + "\n";
        canonical += line + "\r\n";
    }
    const std::string body = "--b\n" + lines + "\n--b--";
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{4}, std::size_t{9000}, body.size() / 2}) {
        const Split split = SplitSigned(body, {body.substr(0, cut), body.substr(cut)});
        EXPECT_EQ(split.digested, canonical) << "cut at " << cut;
        EXPECT_EQ(split.content, std::vector<std::string>{lines});
    }
}

TEST(SignatureSplitter, ASecondSetUpTakesTheNextContent) {
    PartCollector first("--b\nx\n--b\ns\n--b--");
    PartCollector signatures("--b\nx\n--b\ns\n--b--");
    std::string digested;
    StringReceiver digests(digested);
    SignatureSplitter splitter;
    splitter.SetUp(first, digests, signatures);
    MultipartSplitter parts("b", splitter);
    testing_support::FeedLines(parts, {"--b\nx\n--b\ns\n--b--"});
    PartCollector second("--b\ny\n--b--");
    splitter.SetUp(second, digests, signatures);
    testing_support::FeedLines(parts, {"--b\ny\n--b--"});
    EXPECT_EQ(second.parts, std::vector<std::string>{"y"});
    EXPECT_EQ(digested, "y");
    EXPECT_EQ(signatures.parts, std::vector<std::string>{"s"});
}

} // namespace
