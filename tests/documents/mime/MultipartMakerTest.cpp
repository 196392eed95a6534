#include "documents/mime/MultipartMaker.h"

#include "documents/mime/PieceFeeding.h"
#include "documents/mime/RecordingMessageReceiver.h"
#include "support/JoinedPieces.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// "start", "part@<offset>", "endpart@<offset>", "end@<offset>", and the part's lines as
// LineEventRecorder writes them.
class RecordingMultipartReceiver : public MultipartReceiver {
public:
    void Start() override { events.push_back("start"); }
    LineReceiver& Part(std::uint64_t offset) override {
        events.push_back("part@" + std::to_string(offset));
        return lines_;
    }
    void EndPart(std::uint64_t offset) override {
        events.push_back("endpart@" + std::to_string(offset));
    }
    void End(std::uint64_t offset) override { events.push_back("end@" + std::to_string(offset)); }

    Events events;

private:
    LineEventRecorder lines_{events};
};

Events ReadParts(const testing_support::Pieces& pieces) {
    RecordingMultipartReceiver receiver;
    MultipartMaker maker;
    testing_support::FeedLines(maker.SetUp("b", receiver), pieces);
    return testing_support::JoinPieces(receiver.events, {"T:"});
}

TEST(MultipartMaker, AsksForEachPartWhereItBeginsAndEndsItBeforeTheNextDelimiter) {
    const std::pair<std::string, Events> cases[] = {
        {"pre\r\n--b\r\nx\r\n--b\r\n\r\ny\r\n--b--\r\nepi",
         {"start", "part@10", "bs@10", "T:x", "be@11", "endpart@11", "part@18", "bs@18", "L:18-20",
          "T:y", "be@21", "endpart@21", "end@33"}},
        {"--b\r\nx", {"start", "part@5", "bs@5", "T:x", "be@6", "endpart@6", "end@6"}},
        {"no parts\r\n", {"start", "end@10"}},
    };
    for (const auto& [body, events] : cases)
        for (const auto& pieces : testing_support::EveryCut(body))
            EXPECT_EQ(ReadParts(pieces), events) << testing::PrintToString(pieces);
}

} // namespace
