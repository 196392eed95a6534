#include "documents/mime/QuotedPrintableLineMaker.h"

#include "documents/mime/PieceFeeding.h"
#include "foundation/encoders/LineFlattener.h"
#include "foundation/streams/StringReceiver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The decoded lines joined with "|", so that line ends show.
std::string Decode(const testing_support::Pieces& pieces) {
    std::string decoded;
    StringReceiver receiver(decoded);
    LineFlattener flattener;
    flattener.SetTarget(TextRange("|"), receiver);
    QuotedPrintableLineMaker maker;
    maker.SetTarget(flattener);
    testing_support::FeedLines(maker, pieces);
    return decoded;
}

TEST(QuotedPrintableLineMaker, DecodesWhateverThePieces) {
    const std::pair<std::string, std::string> cases[] = {
        {"=41", "A"},
        {"=3d=3D=7e", "==~"},
        {"=30=82=0D=0A=00", std::string("\x30\x82\r\n\0", 5)},
        // A soft line break joins the lines, blanks after the "=" or not.
        {"a=\r\nb=  \t\r\nc", "abc"},
        {"x=41=\r\n=42", "xAB"},
        // Blanks at the end of a line go, blanks inside it stay.
        {"a  \r\nb\t \nc", "a|b|c"},
        {"=41  =42\t=43", "A  B\tC"},
        {" \t \r\n", "|"},
        // Incomplete escapes stay as they are.
        {"=4\r\nb", "=4|b"},
        {"=4G =G4 ==41", "=4G =G4 =A"},
        {"=  41", "=  41"},
        {"=4  1", "=4  1"},
        {"a=", "a="},
        {"a=4", "a=4"},
        {"a= ", "a="},
        {"=", "="},
        {"", ""},
    };
    for (const auto& [encoded, decoded] : cases)
        for (const auto& pieces : testing_support::EveryCut(encoded))
            EXPECT_EQ(Decode(pieces), decoded) << testing::PrintToString(pieces);
}

TEST(QuotedPrintableLineMaker, PassesTheLineEndsOfHardBreaksOnWithTheirOffsets) {
    std::vector<std::string> events;
    class Recorder : public LineReceiver {
    public:
        explicit Recorder(std::vector<std::string>& events) : events_(events) {}
        void LineEnd(StreamOffsets lineEnd, TextRange bytes) override {
            events_.push_back(std::to_string(lineEnd.begin) + "-" + std::to_string(lineEnd.end) +
                              ":" + std::string(bytes.View()));
        }

    private:
        std::vector<std::string>& events_;
    } recorder(events);
    QuotedPrintableLineMaker maker;
    maker.SetTarget(recorder);
    testing_support::FeedLines(maker, {"a=\r\nb\r\nc\n"});
    EXPECT_EQ(events, (std::vector<std::string>{"5-7:\r\n", "8-9:\n"}));
}

} // namespace
