#include "foundation/streams/ConstDataReader.h"
#include "foundation/streams/DataStreamErrors.h"
#include "foundation/streams/EmptyDataReader.h"
#include "foundation/streams/PushBackDataReader.h"
#include "foundation/streams/SectionReader.h"
#include "foundation/streams/StringReceiver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Delivers its bytes at most `step` at a time, like a socket or a file read in pieces.
class TricklingReader : public DataReader {
public:
    TricklingReader(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}
    void Rewind() override { position_ = 0; }
    bool AtEnd() override { return position_ >= bytes_.size(); }
    void ReadSome(ByteWindow& window) override {
        std::size_t count = std::min({step_, window.Room(), bytes_.size() - position_});
        bytes_.copy(window.position, count, position_);
        window.position += count;
        position_ += count;
        ++calls;
    }
    int calls = 0;

private:
    std::string bytes_;
    std::size_t step_;
    std::size_t position_ = 0;
};

std::string SendToString(DataReader& reader) {
    std::string out = "stale";
    StringReceiver receiver(out);
    DataReader::SendTo(reader, receiver);
    return out;
}

TEST(DataReader, DefaultReadGathersPiecesOrThrows) {
    TricklingReader reader("abcdefgh", 3);
    char out[7];
    reader.Read(out);
    EXPECT_EQ(std::string(out, 7), "abcdefg");
    EXPECT_EQ(reader.calls, 3);
    char two[2];
    EXPECT_THROW(reader.Read(two), NoMoreData);
}

TEST(DataReader, SendToDeliversEverythingBetweenStartAndEnd) {
    std::string big(10000, 'x');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    ConstDataReader reader{TextRange(big)};
    EXPECT_EQ(SendToString(reader), big);
    EXPECT_TRUE(reader.AtEnd());
    reader.Rewind();
    EXPECT_EQ(SendToString(reader), big);
}

TEST(EmptyDataReader, EmptyReadSucceedsAndOneByteThrows) {
    DataReader& reader = EmptyDataReader::Instance();
    EXPECT_NO_THROW(reader.Read({}));
    char one[1];
    EXPECT_THROW(reader.Read(one), NoMoreData);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.HasMore());
    EXPECT_EQ(SendToString(reader), "");
}

TEST(ConstDataReader, ShortReadConsumesNothing) {
    ConstDataReader reader{TextRange("12345")};
    char six[6];
    EXPECT_THROW(reader.Read(six), NoMoreData);
    char five[5];
    reader.Read(five);
    EXPECT_EQ(std::string(five, 5), "12345");
    EXPECT_TRUE(reader.AtEnd());
}

TEST(SectionReader, StopsAtItsLengthOrAtTheInnerEnd) {
    struct Case {
        std::size_t innerLength;
        std::uint64_t sectionLength;
        std::size_t step;
        std::size_t delivered;
    } cases[] = {{100, 5, 100, 5}, {3, 5, 100, 3}, {10000, 5000, 700, 5000}, {0, 5, 1, 0}};
    for (const auto& c : cases) {
        std::string bytes(c.innerLength, 'q');
        TricklingReader inner(bytes, c.step);
        SectionReader section(inner, c.sectionLength);
        EXPECT_EQ(SendToString(section).size(), c.delivered);
        EXPECT_TRUE(section.AtEnd());
    }
}

TEST(SectionReader, RewindStartsTheSectionAgain) {
    ConstDataReader inner{TextRange("abcdefgh")};
    SectionReader section(inner, 4);
    EXPECT_EQ(SendToString(section), "abcd");
    section.Rewind();
    char three[3];
    section.Read(three);
    EXPECT_EQ(std::string(three, 3), "abc");
    char two[2];
    EXPECT_THROW(section.Read(two), NoMoreData);
}

TEST(PushBackDataReader, QueueHoldsExactlyItsCapacity) {
    ConstDataReader inner{TextRange("")};
    PushBackDataReader reader(inner);
    std::string full(PushBackDataReader::Capacity, 'z');
    reader.PushBack(full);
    EXPECT_THROW(reader.PushBack(TextRange("y")), PushBackBufferOverflow);
    EXPECT_EQ(SendToString(reader), full);
}

TEST(PushBackDataReader, PushedBytesComeFirstInOrder) {
    ConstDataReader inner{TextRange("ef")};
    PushBackDataReader reader(inner);
    reader.PushBack(TextRange("ab"));
    reader.PushBack(TextRange("cd"));
    char six[6];
    reader.Read(six);
    EXPECT_EQ(std::string(six, 6), "abcdef");
    EXPECT_TRUE(reader.AtEnd());
}

TEST(PushBackDataReader, ReadsSplitAcrossQueueAndInner) {
    ConstDataReader inner{TextRange("3456789")};
    PushBackDataReader reader(inner);
    reader.PushBack(TextRange("012"));
    char two[2];
    reader.Read(two); // from the queue only
    EXPECT_EQ(std::string(two, 2), "01");
    char small[4];
    ByteWindow window(small, small + 4);
    reader.ReadSome(window); // the rest of the queue, then the inner reader
    EXPECT_EQ(std::string(window.Done().View()), "2345");
    reader.PushBack(TextRange("xyz"));
    ByteWindow tight(small, small + 2);
    reader.ReadSome(tight); // more queued than room: the queue alone
    EXPECT_EQ(std::string(tight.Done().View()), "xy");
    EXPECT_EQ(SendToString(reader), "z6789");
}

TEST(PushBackDataReader, ShortInnerThrowsNoMoreData) {
    ConstDataReader inner{TextRange("abcd")};
    PushBackDataReader reader(inner);
    reader.PushBack(TextRange("123"));
    char ten[10];
    EXPECT_THROW(reader.Read(ten), NoMoreData);
}

TEST(PushBackDataReader, RewindEmptiesTheQueue) {
    ConstDataReader inner{TextRange("abc")};
    PushBackDataReader reader(inner);
    char one[1];
    reader.Read(one);
    reader.PushBack(TextRange("Q"));
    reader.Rewind();
    EXPECT_EQ(SendToString(reader), "abc");
}

} // namespace
