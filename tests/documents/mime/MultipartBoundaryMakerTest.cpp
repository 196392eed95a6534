#include "documents/mime/MultipartBoundaryMaker.h"

#include "documents/mime/InvalidMIMEData.h"
#include "documents/mime/PieceFeeding.h"
#include "support/JoinedPieces.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;
using testing_support::EveryCut;

std::string Range(StreamOffsets range) {
    return std::to_string(range.begin) + "-" + std::to_string(range.end);
}

// "S@<offset>", "T:<text>", "L:<begin>-<end>", "B:<begin>-<end>", "C:<begin>-<end>", "E@<offset>".
class RecordingBoundaryReceiver : public MultipartBoundaryReceiver {
public:
    void Start(std::uint64_t offset) override { events.push_back("S@" + std::to_string(offset)); }
    void Text(TextRange piece) override { events.push_back("T:" + std::string(piece.View())); }
    void EndOfLine(StreamOffsets lineEnd, TextRange bytes) override {
        EXPECT_EQ(bytes.Length(), lineEnd.end - lineEnd.begin);
        events.push_back("L:" + Range(lineEnd));
    }
    void Boundary(StreamOffsets range) override { events.push_back("B:" + Range(range)); }
    void CloseBoundary(StreamOffsets range) override { events.push_back("C:" + Range(range)); }
    void End(std::uint64_t offset) override { events.push_back("E@" + std::to_string(offset)); }

    Events events;
};

Events Recognise(const std::string& boundary, const testing_support::Pieces& pieces) {
    RecordingBoundaryReceiver receiver;
    MultipartBoundaryMaker maker;
    maker.SetUp(boundary, receiver);
    testing_support::FeedLines(maker, pieces);
    return testing_support::JoinPieces(receiver.events, {"T:"});
}

struct BoundaryCase {
    std::string body;
    Events events;
};

// Boundary "b". A delimiter's range runs from the line break before it to the end of its own.
const BoundaryCase boundaryCases[] = {
    {"pre\r\n--b\r\nx\r\n--b--\r\nepi",
     {"S@0", "T:pre", "B:3-10", "T:x", "C:11-20", "T:epi", "E@23"}},
    // Text after the boundary makes no difference, "-" after it neither; the empty line before
    // the close delimiter gives its line break to the delimiter.
    {"--b\nab\n--bb\n--b-x\n\n--b--\n--b\nz\n",
     {"S@0", "B:0-4", "T:ab", "B:6-12", "B:12-18", "C:18-25", "T:--b", "L:28-29", "T:z", "L:30-31",
      "E@31"}},
    // Lines that begin like the delimiter and stop short or differ are content, matched bytes
    // included.
    {"--b\r\n-\r\n--\r\n--c\r\n -b\r\n--b--",
     {"S@0", "B:0-5", "T:-", "L:6-8", "T:--", "L:10-12", "T:--c", "L:15-17", "T: -b", "C:20-27",
      "E@27"}},
    {"--b\r\nx\r\n--b", {"S@0", "B:0-5", "T:x", "B:6-11", "E@11"}},
    {"--b\r\nx\r\n--b--", {"S@0", "B:0-5", "T:x", "C:6-13", "E@13"}},
    {"a\r\n--\r\n", {"S@0", "T:a", "L:1-3", "T:--", "L:5-7", "E@7"}},
    {"--b--\r\n--b--\r\n", {"S@0", "C:0-7", "T:--b--", "L:12-14", "E@14"}},
    {"", {"S@0", "E@0"}},
    {"\r\n\r\n--b\r\n", {"S@0", "L:0-2", "B:2-9", "E@9"}},
};

TEST(MultipartBoundaryMaker, RecognisesDelimitersWhateverThePieces) {
    for (const auto& c : boundaryCases)
        for (const auto& pieces : EveryCut(c.body))
            EXPECT_EQ(Recognise("b", pieces), c.events) << testing::PrintToString(pieces);
}

TEST(MultipartBoundaryMaker, TakesBoundariesOfOneToSeventyBytes) {
    const std::string longest(MultipartBoundaryMaker::MaximumBoundaryLength, 'q');
    EXPECT_EQ(Recognise(longest, {"--" + longest + "\r\nx\r\n--" + longest + "--\r\n"}),
              (Events{"S@0", "B:0-74", "T:x", "C:75-153", "E@153"}));
    EXPECT_EQ(Recognise(" ", {"-- \r\nx\r\n-- --"}),
              (Events{"S@0", "B:0-5", "T:x", "C:6-13", "E@13"}));

    // A longer one would leave no room for the close delimiter; an empty one would make every
    // line that begins "--" a delimiter.
    for (const std::size_t length : {0, 71, 78, 100}) {
        RecordingBoundaryReceiver receiver;
        MultipartBoundaryMaker maker;
        EXPECT_THROW(maker.SetUp(std::string(length, 'q'), receiver), InvalidMIMEData) << length;
    }
}

TEST(MultipartBoundaryMaker, StartBeginsTheNextBody) {
    RecordingBoundaryReceiver receiver;
    MultipartBoundaryMaker maker;
    maker.SetUp("b", receiver);
    maker.Start(0);
    maker.LineText(TextRange("--b--"));
    maker.LineEnd({5, 7}, TextRange("\r\n"));
    maker.LineText(TextRange("x"));
    maker.LineEnd({8, 10}, TextRange("\r\n"));
    maker.LineText(TextRange("--"));
    receiver.events.clear();
    maker.Start(100);
    maker.LineText(TextRange("--b"));
    maker.End(103);
    EXPECT_EQ(receiver.events, (Events{"S@100", "B:100-103", "E@103"}));
}

} // namespace
