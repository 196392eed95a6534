#include "foundation/encoders/LineMaker.h"

#include "foundation/RecordingReceivers.h"
#include "foundation/encoders/LineFlattener.h"
#include "foundation/streams/StringReceiver.h"
#include "support/JoinedPieces.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

Events MakeLines(const std::vector<std::string>& pieces) {
    RecordingLineReceiver target;
    LineMaker maker(target);
    maker.Start();
    for (const std::string& piece : pieces)
        maker.Receive(piece);
    maker.End();
    return target.events;
}

// The line structure without the piece boundaries: adjacent text pieces joined.
Events Joined(const Events& events) {
    return testing_support::JoinPieces(events, {"T:"});
}

struct LineCase {
    std::string input;
    Events expected;
};

const LineCase lineCases[] = {
    {"a\r\nb", {"S:0", "T:a", "L:1-3", "T:b", "E:4"}},
    {"a\n\rb", {"S:0", "T:a", "L:1-3", "T:b", "E:4"}},
    {"a\n\nb", {"S:0", "T:a", "L:1-2", "L:2-3", "T:b", "E:4"}},
    {"a\r\rb", {"S:0", "T:a", "L:1-2", "L:2-3", "T:b", "E:4"}},
    {"a\rb", {"S:0", "T:a", "L:1-2", "T:b", "E:3"}},
    {"ab\r", {"S:0", "T:ab", "L:2-3", "E:3"}},
    {"ab\n", {"S:0", "T:ab", "L:2-3", "E:3"}},
    {"\r\n\r\n", {"S:0", "L:0-2", "L:2-4", "E:4"}},
    {"\n\r\n", {"S:0", "L:0-2", "L:2-3", "E:3"}},
    {"\r\n\n\r", {"S:0", "L:0-2", "L:2-4", "E:4"}},
    {"x\r\r\n", {"S:0", "T:x", "L:1-2", "L:2-4", "E:4"}},
    {"", {"S:0", "E:0"}},
};

TEST(LineMaker, LineEndsInOnePiece) {
    for (const auto& c : lineCases)
        EXPECT_EQ(MakeLines({c.input}), c.expected) << testing::PrintToString(c.input);
}

TEST(LineMaker, EverySplitPointGivesTheSameLines) {
    for (const auto& c : lineCases) {
        for (std::size_t first = 0; first <= c.input.size(); ++first) {
            for (std::size_t second = first; second <= c.input.size(); ++second) {
                Events events =
                    MakeLines({c.input.substr(0, first), c.input.substr(first, second - first),
                               c.input.substr(second)});
                for (const std::string& e : events)
                    EXPECT_FALSE(e == "T:") << "empty text piece";
                EXPECT_EQ(Joined(events), c.expected)
                    << testing::PrintToString(c.input) << " split at " << first << "," << second;
            }
        }
    }
}

// Every line end carries its own bytes, so lines joined with them give the data back whatever
// the pieces were.
TEST(LineMaker, LineEndsCarryTheirBytesAtEverySplitPoint) {
    for (const auto& c : lineCases) {
        for (std::size_t first = 0; first <= c.input.size(); ++first) {
            std::string out;
            StringReceiver receiver(out);
            LineFlattener flattener;
            flattener.SetTargetKeepingLineEnds(receiver);
            LineMaker maker(flattener);
            maker.Start();
            maker.Receive(TextRange(c.input.substr(0, first)));
            maker.Receive(TextRange(c.input.substr(first)));
            maker.End();
            EXPECT_EQ(out, c.input) << testing::PrintToString(c.input) << " split at " << first;
        }
    }
}

TEST(LineMaker, PairSplitAcrossPiecesIsOneLineEnd) {
    EXPECT_EQ(MakeLines({"a\r", "\nb"}), (Events{"S:0", "T:a", "L:1-3", "T:b", "E:4"}));
    EXPECT_EQ(MakeLines({"a\n", "\rb"}), (Events{"S:0", "T:a", "L:1-3", "T:b", "E:4"}));
    EXPECT_EQ(MakeLines({"a\n", "\nb"}), (Events{"S:0", "T:a", "L:1-2", "L:2-3", "T:b", "E:4"}));
}

TEST(LineMaker, LineInThreePiecesArrivesAsThreeTexts) {
    EXPECT_EQ(MakeLines({"ab", "cd", "ef"}), (Events{"S:0", "T:ab", "T:cd", "T:ef", "E:6"}));
}

TEST(LineMaker, StartBeginsANewStream) {
    RecordingLineReceiver target;
    LineMaker maker(target);
    maker.Start();
    maker.Receive(TextRange("abc\r"));
    maker.Start();
    maker.Receive(TextRange("\nx"));
    maker.End();
    EXPECT_EQ(target.events, (Events{"S:0", "T:abc", "S:0", "L:0-1", "T:x", "E:2"}));
}

TEST(LineFlattener, ReplacesEveryLineEndWithTheSeparator) {
    std::string out;
    StringReceiver receiver(out);
    LineFlattener flattener;
    flattener.SetTarget(TextRange("|"), receiver);
    LineMaker maker(flattener);
    maker.Start();
    maker.Receive(TextRange("one\r\ntwo\n\nthree\r"));
    maker.End();
    EXPECT_EQ(out, "one|two||three|");
}

TEST(LineFlattener, KeepsTheLineEndsAsTheyArrivedWhenAskedTo) {
    std::string out;
    StringReceiver receiver(out);
    LineFlattener flattener;
    flattener.SetTarget(TextRange("|"), receiver);
    flattener.SetTargetKeepingLineEnds(receiver);
    LineMaker maker(flattener);
    maker.Start();
    maker.Receive(TextRange("\x30\r\x82\n\r\n\n\r\r"));
    maker.End();
    EXPECT_EQ(out, "\x30\r\x82\n\r\n\n\r\r");
    flattener.SetTarget(TextRange("|"), receiver);
    out.clear();
    maker.Start();
    maker.Receive(TextRange("a\rb"));
    maker.End();
    EXPECT_EQ(out, "a|b");
}

} // namespace
