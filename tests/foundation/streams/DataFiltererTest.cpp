#include "foundation/streams/DataFilterer.h"

#include "foundation/RecordingReceivers.h"
#include "foundation/streams/ByteTransfer.h"
#include "foundation/streams/DataTee.h"
#include "foundation/streams/IgnoreDataReceiver.h"
#include "foundation/streams/StringReceiver.h"
#include "foundation/streams/VectorAppender.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(DataFilterer, BaseFilterPassesBytesInBufferSizedPieces) {
    std::string input(3000, 'k');
    RecordingDataReceiver downstream;
    DataFilter copy;
    FilterData(downstream, input, copy);
    EXPECT_EQ(downstream.pieceSizes, (std::vector<std::size_t>{1024, 1024, 952}));
    EXPECT_EQ(downstream.received, input);
    EXPECT_EQ(downstream.ownLog.front(), "S");
    EXPECT_EQ(downstream.ownLog.back(), "E");
}

TEST(DataFilterer, EmptyRangeReachesNoFilter) {
    RecordingDataReceiver downstream;
    DataFilter copy;
    DataFilterer filterer(downstream, copy);
    filterer.Start();
    filterer.Receive(TextRange());
    filterer.End();
    EXPECT_EQ(downstream.ownLog, (std::vector<std::string>{"S", "E"}));
}

// Passes its first `limit` bytes and then takes nothing more, as an inflater does after the end
// of its compressed stream.
class FinishedAfter : public DataFilter {
public:
    explicit FinishedAfter(std::size_t limit) : left_(limit) {}
    void Filter(ConstByteWindow& input, ByteWindow& output) override {
        TextRange rest = input.Rest();
        if (rest.Length() > left_)
            rest.end = rest.begin + left_;
        std::size_t count = FillWindow(output, rest);
        input.position += count;
        left_ -= count;
    }

private:
    std::size_t left_;
};

TEST(DataFilterer, FinishedFilterWithTrailingBytesDoesNotLoop) {
    RecordingDataReceiver downstream;
    FinishedAfter filter(5);
    FilterData(downstream, TextRange("hello, trailing bytes"), filter);
    EXPECT_EQ(downstream.received, "hello");
}

// Claims to have output pending but never writes any, as a broken or stuck filter might.
class NeverComplete : public DataFilter {
public:
    bool IsComplete() override { return false; }
    void Finish(ByteWindow&) override { ++finishCalls; }
    int finishCalls = 0;
};

TEST(DataFilterer, EndStopsWhenFinishWritesNothing) {
    RecordingDataReceiver downstream;
    NeverComplete filter;
    FilterData(downstream, TextRange("abc"), filter);
    EXPECT_EQ(downstream.received, "abc");
    EXPECT_EQ(filter.finishCalls, 1);
    EXPECT_EQ(downstream.ownLog.back(), "E");
}

// Holds back everything until Finish, then writes it 700 bytes at a time.
class HoldingFilter : public DataFilter {
public:
    void Filter(ConstByteWindow& input, ByteWindow&) override {
        held_.append(input.position, input.Rest().Length());
        input.position = input.end;
    }
    bool IsComplete() override { return held_.empty(); }
    void Finish(ByteWindow& output) override {
        std::size_t count = std::min<std::size_t>({700, output.Room(), held_.size()});
        held_.copy(output.position, count);
        output.position += count;
        held_.erase(0, count);
        ++finishCalls;
    }
    int finishCalls = 0;

private:
    std::string held_;
};

TEST(DataFilterer, EndCallsFinishUntilComplete) {
    RecordingDataReceiver downstream;
    HoldingFilter filter;
    std::string input(2000, 'h');
    FilterData(downstream, input, filter);
    EXPECT_EQ(downstream.received, input);
    EXPECT_EQ(filter.finishCalls, 3);
    EXPECT_EQ(downstream.ownLog.back(), "E");
}

TEST(DataFilterer, FilterToStringAndFilterRange) {
    DataFilter copy;
    EXPECT_EQ(FilterToString(TextRange("abc"), copy), "abc");
    char small[2];
    ByteWindow output(small, small + 2);
    DataFilter::FilterRange(copy, TextRange("xyz"), output);
    EXPECT_EQ(std::string(output.Done().View()), "xy");
}

TEST(DataTee, CallsFirstReceiverBeforeSecond) {
    std::vector<std::string> log;
    RecordingDataReceiver first(&log, "1"), second(&log, "2");
    DataTee<2> tee({&first, &second});
    DataReceiver::ReceiveAll(tee, TextRange("ab"));
    EXPECT_EQ(log, (std::vector<std::string>{"1S", "2S", "1R:ab", "2R:ab", "1E", "2E"}));
}

TEST(StringReceiver, StartEmptiesTheTarget) {
    std::string target = "old";
    StringReceiver receiver(target);
    receiver.Start();
    receiver.Receive(TextRange("new"));
    receiver.Write(TextRange("er"));
    receiver.End();
    EXPECT_EQ(target, "newer");
}

TEST(VectorAppender, AppendsAndForgetsItsTargetAtEnd) {
    std::vector<std::uint8_t> target = {1};
    VectorAppender appender(target);
    DataReceiver::ReceiveAll(appender, TextRange("\x02\x03"));
    EXPECT_EQ(target, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(appender.HasTarget());
    std::vector<std::uint8_t> next;
    appender.SetTarget(next);
    DataReceiver::ReceiveAll(appender, TextRange("\xff"));
    EXPECT_EQ(next, (std::vector<std::uint8_t>{0xff}));
}

TEST(IgnoreDataReceiver, IsOneSharedInstance) {
    EXPECT_EQ(&IgnoreDataReceiver::Instance(), &IgnoreDataReceiver::Instance());
    EXPECT_NO_THROW(DataReceiver::ReceiveAll(IgnoreDataReceiver::Instance(), TextRange("x")));
}

TEST(ByteTransfer, RangeHelpers) {
    EXPECT_TRUE(TextContainsByte(TextRange("abc"), 'c'));
    EXPECT_FALSE(TextContainsByte(TextRange(), 'c'));
    EXPECT_TRUE(TextStartsWith(TextRange("abc"), TextRange()));
    EXPECT_TRUE(TextStartsWith(TextRange("abc"), TextRange("ab")));
    EXPECT_FALSE(TextStartsWith(TextRange("ab"), TextRange("abc")));
    EXPECT_EQ(CopyToStdString(TextRange()), "");
    EXPECT_TRUE(RangesEqual(TextRange(), TextRange("")));
    EXPECT_FALSE(RangesEqual(TextRange("ab"), TextRange("ac")));
    char buffer[4];
    ByteWindow window(buffer, buffer + 4);
    TextRange source("abcdef");
    EXPECT_EQ(FillWindow(window, source), 4u);
    EXPECT_EQ(std::string(source.View()), "ef");
    EXPECT_TRUE(window.IsFull());
}

} // namespace
