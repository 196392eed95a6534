#include "documents/mime/HeaderMaker.h"

#include "documents/mime/RecordingMessageReceiver.h"
#include "foundation/encoders/LineMaker.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A header block read alone, as the HTTP client reads a response's headers.
MessageEvents ReadHeaderBlock(const std::string& block) {
    RecordingMessageReceiver receiver;
    HeaderMaker headers;
    headers.SetTarget(receiver);
    LineMaker lines(headers);
    DataReceiver::ReceiveAll(lines, block);
    return JoinPieces(receiver.events);
}

TEST(HeaderMaker, ReadsAResponseHeaderBlockAlone) {
    EXPECT_EQ(ReadHeaderBlock("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Folded: a\r\n b\r\n\r\n"),
              (MessageEvents{"header@17:content-length", "v(", "v:5", "v)", "fieldend@34",
                             "header@36:x-folded", "v(", "v:a b", "v)", "fieldend@53"}));
}

TEST(HeaderMaker, EndsTheLastFieldWhereItsTextEnds) {
    EXPECT_EQ(ReadHeaderBlock("A: 1\r\n"),
              (MessageEvents{"header@0:a", "v(", "v:1", "v)", "fieldend@4"}));
    EXPECT_EQ(ReadHeaderBlock("A: 1"),
              (MessageEvents{"header@0:a", "v(", "v:1", "v)", "fieldend@4"}));
    // Alone, the header maker takes an empty line for one more line end: the field then ends
    // where the last line break begins.
    EXPECT_EQ(ReadHeaderBlock("A: 1\r\n\r\n"),
              (MessageEvents{"header@0:a", "v(", "v:1", "v)", "fieldend@6"}));
    EXPECT_EQ(ReadHeaderBlock(""), MessageEvents{});
}

TEST(HeaderMaker, LowerCasesOnlyASCIILetters) {
    EXPECT_EQ(
        ReadHeaderBlock("X-\xC3\x89T\xC3\xA9-1_Z: v"),
        (MessageEvents{"header@0:x-\xC3\x89t\xC3\xA9-1_z", "v(", "v:v", "v)", "fieldend@14"}));
}

TEST(HeaderMaker, StartForgetsTheFieldBeingRead) {
    RecordingMessageReceiver receiver;
    HeaderMaker headers;
    headers.SetTarget(receiver);
    headers.Start(0);
    headers.LineText(TextRange("Partial-Na"));
    headers.Start(50);
    headers.LineText(TextRange("me: x"));
    headers.End(55);
    EXPECT_EQ(receiver.events, (MessageEvents{"header@50:me", "v(", "v:x", "v)", "fieldend@55"}));
}

} // namespace
