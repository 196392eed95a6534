#include "http/ArrivalTimeWriter.h"

#include "foundation/streams/StringReceiver.h"

#include <gtest/gtest.h>

namespace {

TEST(ArrivalTimeWriterTest, RecordsAreBigEndianPairsAfterTheOpeningByte) {
    std::string written;
    StringReceiver target(written);
    ArrivalTimeWriter writer;
    writer.SetTarget(target);
    writer.Start();
    writer.Record(0, 16384, 0x01020304);
    writer.Record(0, 5, 7);                   // an offset already recorded is not counted again
    writer.Record(16384, 100, 0x1'0000'0009); // only the low 32 bits go out
    writer.Record(99999, 1, 1);               // nor one out of order
    writer.End();
    EXPECT_EQ(written, std::string("\x00"
                                   "\x00\x00\x40\x00\x01\x02\x03\x04"
                                   "\x00\x00\x00\x64\x00\x00\x00\x09",
                                   17));
}

} // namespace
