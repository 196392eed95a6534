#include "foundation/core/AutoUString.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using String = AutoUString<UTF8>;

std::string Letters(std::size_t count, char first = 'a') {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text.push_back(static_cast<char>(first + i % 26));
    return text;
}

TEST(AutoUString, EmptyStateIsInline) {
    String s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.IsOnHeap());
    EXPECT_EQ(s.Capacity(), 64u);
    EXPECT_EQ(s.Length(), 0u);
}

TEST(AutoUString, ConstructionKeepsUpTo64UnitsInline) {
    struct Case {
        std::size_t length;
        bool onHeap;
        std::uint64_t capacity;
    } cases[] = {
        {0, false, 64}, {1, false, 64}, {64, false, 64}, {65, true, 65}, {1000, true, 1000}};
    for (const auto& c : cases) {
        const std::string text = Letters(c.length);
        String s{TextRange(text)};
        EXPECT_EQ(s.View(), text) << c.length;
        EXPECT_EQ(s.IsOnHeap(), c.onHeap) << c.length;
        EXPECT_EQ(s.Capacity(), c.capacity) << c.length;
    }
}

TEST(AutoUString, ReversedRangeGivesEmptyString) {
    const char text[] = "abcdef";
    String s(text + 4, text + 1);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Capacity(), 64u);
    String fromNull{TextRange(static_cast<const char*>(nullptr))};
    EXPECT_TRUE(fromNull.IsEmpty());
}

TEST(AutoUString, AppendGrowsByRule) {
    struct Case {
        std::size_t initial;
        std::size_t added;
        std::uint64_t capacity;
        bool onHeap;
    } cases[] = {
        {40, 24, 64, false}, // exactly fills the inline buffer
        {40, 30, 80, true},  // max(needed, 2 x length)
        {10, 60, 70, true},  // needed beats doubling
        {100, 1, 200, true}, // heap string doubles
        {64, 1, 128, true},  {0, 65, 65, true},
    };
    for (const auto& c : cases) {
        const std::string head = Letters(c.initial);
        const std::string tail = Letters(c.added, 'A');
        String s{TextRange(head)};
        s.Append(tail);
        EXPECT_EQ(s.View(), head + tail) << c.initial << "+" << c.added;
        EXPECT_EQ(s.Capacity(), c.capacity) << c.initial << "+" << c.added;
        EXPECT_EQ(s.IsOnHeap(), c.onHeap) << c.initial << "+" << c.added;
    }
}

TEST(AutoUString, AppendingEmptyOrReversedRangeChangesNothing) {
    const std::string text = Letters(100);
    String s{TextRange(text)};
    const char* storage = s.Begin();
    s.Append(TextRange());
    s.Append(TextRange(text.data() + 5, text.data() + 2));
    EXPECT_EQ(s.Begin(), storage);
    EXPECT_EQ(s.Capacity(), 100u);
    EXPECT_EQ(s.View(), text);
}

TEST(AutoUString, SelfAppendDoublesInlineAndOnHeap) {
    for (std::size_t length : {5u, 32u, 40u, 64u, 100u}) {
        const std::string text = Letters(length);
        String s{TextRange(text)};
        s.Append(s.Text());
        EXPECT_EQ(s.View(), text + text) << length;
        s.Append(TextRange(s.Begin() + 1, s.Begin() + 3)); // a piece of itself
        EXPECT_EQ(s.View(), text + text + text.substr(1, 2)) << length;
    }
}

TEST(AutoUString, MoveLeavesSourceEmpty) {
    for (std::size_t length : {10u, 64u, 65u, 300u}) {
        const std::string text = Letters(length);
        String source{TextRange(text)};
        const char* heapBlock = source.IsOnHeap() ? source.Begin() : nullptr;

        String moved(std::move(source));
        EXPECT_EQ(moved.View(), text) << length;
        if (heapBlock)
            EXPECT_EQ(moved.Begin(), heapBlock) << "a heap block is handed over";
        else
            EXPECT_FALSE(moved.IsOnHeap()) << "an inline text is copied into the inline buffer";
        EXPECT_TRUE(source.IsEmpty());
        EXPECT_FALSE(source.IsOnHeap());
        EXPECT_EQ(source.Capacity(), 64u);

        String assigned{TextRange(Letters(200, 'A'))};
        assigned = std::move(moved);
        EXPECT_EQ(assigned.View(), text);
        EXPECT_TRUE(moved.IsEmpty());

        source.Append("still usable");
        EXPECT_EQ(source.View(), "still usable");
    }
}

TEST(AutoUString, SelfMoveAssignmentKeepsText) {
    String s{TextRange(Letters(80))};
    String& alias = s;
    s = std::move(alias);
    EXPECT_EQ(s.View(), Letters(80));
}

TEST(AutoUString, CopiesAreIndependent) {
    String original{TextRange(Letters(90))};
    String copy(original);
    copy.Begin()[0] = 'Z';
    EXPECT_EQ(original.View(), Letters(90));
    EXPECT_EQ(copy.Capacity(), 90u);
    String assigned;
    assigned = original;
    EXPECT_EQ(assigned.View(), original.View());
}

TEST(AutoUString, AssignFromOwnText) {
    for (std::size_t length : {20u, 150u}) {
        const std::string text = Letters(length);
        String s{TextRange(text)};
        s = TextRange(s.Begin() + 2, s.End());
        EXPECT_EQ(s.View(), text.substr(2)) << length;
    }
}

TEST(AutoUString, AllocateSizesStorage) {
    struct Case {
        std::size_t length, hint;
        std::uint64_t capacity;
        bool onHeap;
    } cases[] = {{0, 0, 64, false},
                 {10, 0, 64, false},
                 {0, 256, 256, true},
                 {300, 10, 300, true},
                 {64, 64, 64, false}};
    for (const auto& c : cases) {
        String s{TextRange(Letters(100))};
        s.Allocate(c.length, c.hint);
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.Capacity(), c.capacity);
        EXPECT_EQ(s.IsOnHeap(), c.onHeap);
    }
}

TEST(AutoUString, SetEndBounds) {
    for (std::size_t length : {10u, 100u}) {
        String s{TextRange(Letters(length))};
        const std::uint64_t capacity = s.Capacity();
        s.SetEnd(s.Begin() + capacity);
        EXPECT_EQ(s.Length(), capacity);
        s.SetEnd(s.Begin());
        EXPECT_TRUE(s.IsEmpty());
        s.SetEnd(s.Begin() + 3);

        for (char* bad : {s.Begin() + capacity + 1, s.Begin() - 1}) {
            try {
                s.SetEnd(bad);
                ADD_FAILURE() << "SetEnd accepted a pointer outside the storage";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "SetEnd out of range");
            }
            EXPECT_EQ(s.Length(), 3u) << "a failed SetEnd changes nothing";
        }
    }
}

TEST(AutoUString, ReplaceRangeCases) {
    struct Case {
        const char* text;
        std::size_t position, count;
        std::string replacement;
        std::string expected;
    } cases[] = {
        {"hello", 1, 1, "a", "hallo"},
        {"hello", 1, 3, "", "ho"},
        {"hello", 0, 5, "bye", "bye"},
        {"hello", 4, 1, "p!", "hellp!"},
        {"hello", 2, 0, "XYZ", "hello"}, // count 0 never inserts
        {"hello", 3, 3, "XYZ", "hello"}, // runs past the end
        {"hello", 5, 1, "X", "hello"},
        {"hello", SIZE_MAX, 2, "X", "hello"}, // position + count would overflow
        {"hello", 1, SIZE_MAX, "X", "hello"},
        {"ab", 1, 1, std::string(100, 'x'), "a" + std::string(100, 'x')}, // grows to the heap
    };
    for (const auto& c : cases) {
        String s(c.text);
        s.ReplaceRange(c.position, c.count, c.replacement);
        EXPECT_EQ(s.View(), c.expected) << c.text << " @" << c.position << "+" << c.count;
    }
}

TEST(AutoUString, ReplaceRangeGrowthCapacity) {
    String s{TextRange(Letters(60))};
    s.ReplaceRange(0, 1, Letters(10, 'A'));
    EXPECT_EQ(s.Length(), 69u);
    EXPECT_EQ(s.Capacity(), 120u); // max(69, 2 x 60, 64)
}

TEST(AutoUString, ReplaceRangeWithItsOwnText) {
    // The replacement lies inside the string and the tail move would overwrite it.
    for (std::size_t length : {10u, 100u}) {
        const std::string text = Letters(length);
        std::string expected = text;
        expected.replace(0, 2, text.substr(1, 5));
        String s{TextRange(text)};
        s.Allocate(0, 400);
        s.Append(text);
        s.ReplaceRange(0, 2, TextRange(s.Begin() + 1, s.Begin() + 6));
        EXPECT_EQ(s.View(), expected) << length;

        String shrinking{TextRange(text)};
        std::string expectedShrink = text;
        expectedShrink.replace(2, 6, text.substr(4, 3));
        shrinking.ReplaceRange(2, 6, TextRange(shrinking.Begin() + 4, shrinking.Begin() + 7));
        EXPECT_EQ(shrinking.View(), expectedShrink) << length;
    }
}

TEST(AutoUString, Utf16Strings) {
    const std::u16string text(70, u'\u00e9');
    AutoUString<UTF16> s{U16TextRange(text)};
    EXPECT_TRUE(s.IsOnHeap());
    EXPECT_EQ(s.Capacity(), 70u);
    s.Append(s.Text());
    EXPECT_EQ(s.View(), text + text);
    EXPECT_EQ(s.Capacity(), 140u);
}

TEST(CopiedUString, AssignmentFromRangeIsRightSized) {
    const std::string text = Letters(100);
    CopiedUString<UTF8> copied;
    copied = TextRange(text);
    EXPECT_EQ(copied.Capacity(), 100u);
    EXPECT_EQ(copied.View(), text);
    CopiedUString<UTF8> other(copied);
    EXPECT_EQ(other.View(), text);
}

} // namespace
