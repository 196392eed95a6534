#include "foundation/core/UStringBuilder.h"

#include "foundation/streams/UStringReceiver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(UStringBuilder, StartSizesByHintAndDiscardsEarlierText) {
    UStringBuilder<UTF8> builder(256);
    builder.Start();
    builder.Receive("old");
    builder.Start();
    EXPECT_EQ(builder.Text().Capacity(), 256u);
    EXPECT_TRUE(builder.Text().IsEmpty());
    builder.Receive("ab");
    EXPECT_EQ(builder.Measure("cde"), 5u);
    builder.Receive("cde");
    builder.End();
    AutoUString<UTF8> text = builder.TakeText();
    EXPECT_EQ(text.View(), "abcde");
    EXPECT_EQ(text.Capacity(), 256u);
    EXPECT_TRUE(builder.Text().IsEmpty());
}

TEST(UStringReceiver, AutoTargetAdoptsBuiltStorage) {
    AutoUString<UTF8> target("previous");
    UStringReceiver<AutoUString<UTF8>> receiver(&target);
    receiver.Start();
    receiver.Receive("hello, ");
    receiver.Receive("world");
    EXPECT_EQ(receiver.Measure("x"), 0u);
    receiver.End();
    EXPECT_EQ(target.View(), "hello, world");
    EXPECT_EQ(target.Capacity(), 256u);
}

TEST(UStringReceiver, CopiedTargetIsRightSized) {
    for (std::size_t length : {3u, 64u, 65u, 300u}) {
        const std::string text(length, 'q');
        CopiedUString<UTF8> target;
        UStringReceiver<CopiedUString<UTF8>> receiver(&target);
        receiver.Start();
        receiver.Receive(text);
        receiver.End();
        EXPECT_EQ(target.View(), text);
        EXPECT_EQ(target.Capacity(), length <= 64 ? 64u : length);
    }
}

TEST(UTextAppender, StreamsIntoSomebodyElsesText) {
    UStringBuilder<UTF8> builder(16);
    builder.Start();
    UTextAppender<UTF8> first(&builder);
    UTextAppender<UTF8> second(&builder);
    first.Start();
    first.Receive("one ");
    first.End(); // does not end the builder's text
    second.Start();
    second.Receive("two");
    second.End();
    builder.End();
    EXPECT_EQ(builder.TakeText().View(), "one two");
}

} // namespace
