#include "documents/mime/BufferFiller.h"

#include "foundation/core/AsciiCase.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(BufferFiller, FillsTheWindowAndDropsWhatDoesNotFit) {
    char buffer[8];
    ByteWindow window(buffer, buffer + sizeof buffer);
    DataFilter copy;
    BufferFiller filler(window, copy);
    filler.Start();
    filler.Receive(TextRange("hello"));
    filler.Receive(TextRange(""));
    filler.Receive(TextRange("world"));
    filler.End();
    EXPECT_EQ(window.Done().View(), "hellowor");

    filler.Start();
    EXPECT_EQ(window.Done().View(), "");
    filler.Receive(TextRange("again"));
    EXPECT_EQ(window.Done().View(), "again");
}

TEST(BufferFiller, WritesThroughItsFilter) {
    char buffer[16];
    ByteWindow window(buffer, buffer + sizeof buffer);
    BufferFiller filler;
    filler.Aim(window, Ascii::CaseLoweringFilter::Instance);
    DataReceiver::ReceiveAll(filler, TextRange("<Part-ONE@Example>"));
    EXPECT_EQ(window.Done().View(), "<part-one@exampl");
}

TEST(BufferFiller, RefusesToWorkUnaimed) {
    BufferFiller filler;
    EXPECT_THROW(filler.Start(), NullBufferFiller);
    EXPECT_THROW(filler.Receive(TextRange("x")), NullBufferFiller);
}

} // namespace
