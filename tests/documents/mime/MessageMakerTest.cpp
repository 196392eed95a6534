#include "documents/mime/MessageMaker.h"

#include "documents/mime/RecordingMessageReceiver.h"
#include "foundation/encoders/LineMaker.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

MessageEvents ReadMessage(const std::vector<std::string>& pieces) {
    RecordingMessageReceiver receiver;
    MessageMaker message(receiver);
    LineMaker lines(message);
    lines.Start();
    for (const std::string& piece : pieces)
        lines.Receive(piece);
    lines.End();
    return JoinPieces(receiver.events);
}

struct MessageCase {
    std::string text;
    MessageEvents events;
};

const MessageCase messages[] = {
    {"Content-Type: text/plain\r\nX-A:  b \r\n\r\nbody\r\n",
     {"start@0", "header@0:content-type", "v(", "v:text/plain", "v)", "fieldend@24",
      "header@26:x-a", "v(", "v:b ", "v)", "fieldend@34", "body@38", "bs@38", "T:body", "L:42-44",
      "be@44", "end@44"}},
    // No empty line: every line is a header line and the body is empty, at the end.
    {"A: 1\r\nB: 2",
     {"start@0", "header@0:a", "v(", "v:1", "v)", "fieldend@4", "header@6:b", "v(", "v:2", "v)",
      "fieldend@10", "body@10", "bs@10", "be@10", "end@10"}},
    {"A: 1\r\n",
     {"start@0", "header@0:a", "v(", "v:1", "v)", "fieldend@4", "body@6", "bs@6", "be@6", "end@6"}},
    // One space per fold, however many blanks the continuation starts with.
    {"Subject: a\r\n\t  b\r\n c\r\n\r\n",
     {"start@0", "header@0:subject", "v(", "v:a b c", "v)", "fieldend@20", "body@24", "bs@24",
      "be@24", "end@24"}},
    {"Subject: a \r\n \r\n\tb\r\n\r\n",
     {"start@0", "header@0:subject", "v(", "v:a   b", "v)", "fieldend@18", "body@22", "bs@22",
      "be@22", "end@22"}},
    {"N" + std::string(59, 'x') + ": v\r\n\r\n",
     {"start@0", "header@0:n" + std::string(47, 'x'), "v(", "v:v", "v)", "fieldend@63", "body@67",
      "bs@67", "be@67", "end@67"}},
    // A line that starts with a colon, or has none, opens no field; its continuations go too.
    {"::x\r\n folded\r\nno colon here\r\n more\r\nA: 1\r\n\r\n",
     {"start@0", "header@36:a", "v(", "v:1", "v)", "fieldend@40", "body@44", "bs@44", "be@44",
      "end@44"}},
    {" starts folded\r\nA: 1\r\n\r\n",
     {"start@0", "header@16:a", "v(", "v:1", "v)", "fieldend@20", "body@24", "bs@24", "be@24",
      "end@24"}},
    // Names are not trimmed; values keep their trailing blanks.
    {"Na Me :\t v \t\r\n\r\n",
     {"start@0", "header@0:na me ", "v(", "v:v \t", "v)", "fieldend@12", "body@16", "bs@16",
      "be@16", "end@16"}},
    {"A:\r\nB:x\r\n\r\n",
     {"start@0", "header@0:a", "v(", "v)", "fieldend@2", "header@4:b", "v(", "v:x", "v)",
      "fieldend@7", "body@11", "bs@11", "be@11", "end@11"}},
    {"A: 1\n\nbody\nmore",
     {"start@0", "header@0:a", "v(", "v:1", "v)", "fieldend@4", "body@6", "bs@6", "T:body",
      "L:10-11", "T:more", "be@15", "end@15"}},
    {"\r\nbody", {"start@0", "body@2", "bs@2", "T:body", "be@6", "end@6"}},
    {"", {"start@0", "body@0", "bs@0", "be@0", "end@0"}},
    // Only the first empty line ends the header block; later ones are body lines.
    {"A: 1\r\n\r\n\r\nX: y\r\n",
     {"start@0", "header@0:a", "v(", "v:1", "v)", "fieldend@4", "body@8", "bs@8", "L:8-10",
      "T:X: y", "L:14-16", "be@16", "end@16"}},
    {"A: 1\r\n\r\n",
     {"start@0", "header@0:a", "v(", "v:1", "v)", "fieldend@4", "body@8", "bs@8", "be@8", "end@8"}},
};

TEST(MessageMaker, SplitsHeadersAndBodyWhateverThePieces) {
    for (const auto& c : messages) {
        EXPECT_EQ(ReadMessage({c.text}), c.events) << testing::PrintToString(c.text);
        for (std::size_t first = 0; first <= c.text.size(); ++first) {
            EXPECT_EQ(ReadMessage({c.text.substr(0, first), c.text.substr(first)}), c.events)
                << testing::PrintToString(c.text) << " cut at " << first;
        }
        std::vector<std::string> bytes;
        for (char byte : c.text)
            bytes.emplace_back(1, byte);
        EXPECT_EQ(ReadMessage(bytes), c.events) << testing::PrintToString(c.text);
    }
}

TEST(MessageMaker, ANestedMessageKeepsTheOffsetsOfTheOuterStream) {
    RecordingMessageReceiver receiver;
    MessageMaker message(receiver);
    message.Start(100);
    message.LineText(TextRange("A: 1"));
    message.LineEnd({104, 106}, TextRange("\r\n"));
    message.End(106);
    EXPECT_EQ(receiver.events,
              (MessageEvents{"start@100", "header@100:a", "v(", "v:1", "v)", "fieldend@104",
                             "body@106", "bs@106", "be@106", "end@106"}));
}

TEST(MessageMaker, StartBeginsTheNextMessage) {
    RecordingMessageReceiver receiver;
    MessageMaker message(receiver);
    LineMaker lines(message);
    lines.Start();
    lines.Receive(TextRange("A: 1\r\n\r\nbody"));
    lines.End();
    receiver.events.clear();
    lines.Start();
    lines.Receive(TextRange("B: 2"));
    lines.End();
    EXPECT_EQ(receiver.events, (MessageEvents{"start@0", "header@0:b", "v(", "v:2", "v)",
                                              "fieldend@4", "body@4", "bs@4", "be@4", "end@4"}));
}

} // namespace
