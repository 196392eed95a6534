#include "foundation/threads/SegmentedList.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records its destruction in a shared log.
struct Tracked {
    Tracked(int identity, std::vector<int>* destroyed, bool fail = false)
        : id(identity), log(destroyed) {
        if (fail)
            throw std::runtime_error("refused");
    }
    ~Tracked() { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

TEST(SegmentedList, ElementsStayInPlaceAsTheListGrows) {
    SegmentedList<std::string, 2> list;
    std::vector<const std::string*> addresses;
    for (int i = 0; i < 50; ++i)
        addresses.push_back(&list.Append(std::string(40, static_cast<char>('a' + i % 26))));
    ASSERT_EQ(list.Count(), 50u);
    for (std::uint32_t i = 0; i < 50; ++i) {
        EXPECT_EQ(&list[i], addresses[i]);
        EXPECT_EQ(list[i], std::string(40, static_cast<char>('a' + i % 26)));
    }
    // The first elements are inside the list itself.
    const auto* begin = reinterpret_cast<const std::byte*>(&list);
    const auto* first = reinterpret_cast<const std::byte*>(addresses[0]);
    EXPECT_TRUE(first >= begin && first < begin + sizeof list);
}

TEST(SegmentedList, ClearDestroysNewestFirstAndAFailedAppendAddsNothing) {
    std::vector<int> log;
    {
        SegmentedList<Tracked, 1> list;
        list.Append(1, &log);
        list.Append(2, &log);
        EXPECT_THROW(list.Append(3, &log, true), std::runtime_error);
        EXPECT_EQ(list.Count(), 2u);
        list.Append(4, &log);
        EXPECT_EQ(list[2].id, 4);
        list.Clear();
        EXPECT_EQ(log, (std::vector<int>{4, 2, 1}));
        EXPECT_TRUE(list.IsEmpty());
        list.Append(5, &log);
    }
    EXPECT_EQ(log, (std::vector<int>{4, 2, 1, 5}));
}

TEST(SegmentedList, AStackRemovesItsNewestElement) {
    std::vector<int> log;
    SegmentedList<Tracked, 1> stack;
    stack.RemoveLast();
    for (int i = 1; i <= 3; ++i)
        stack.Append(i, &log);
    EXPECT_EQ(stack.Last().id, 3);
    stack.RemoveLast();
    EXPECT_EQ(stack.Last().id, 2);
    stack.Append(4, &log);
    EXPECT_EQ(stack.Last().id, 4);
    stack.RemoveLast();
    stack.RemoveLast();
    EXPECT_EQ(log, (std::vector<int>{3, 4, 2}));
    EXPECT_EQ(stack.Count(), 1u);
    EXPECT_EQ(&stack.Last(), &stack[0]);
}

TEST(SegmentedList, HoldsMoveOnlyElements) {
    SegmentedList<std::unique_ptr<int>, 4> list;
    for (int i = 0; i < 10; ++i)
        list.Append(std::make_unique<int>(i));
    int sum = 0;
    for (std::uint32_t i = 0; i < list.Count(); ++i)
        sum += *list[i];
    EXPECT_EQ(sum, 45);
}

} // namespace
