#include "foundation/threads/SharingPtr.h"

#include "foundation/FailingAllocation.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Base {
    virtual ~Base() = default;
};
struct Counted : Base {
    explicit Counted(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++destroyed_; }
    std::atomic<int>& destroyed_;
};

TEST(SharingPtr, LastHolderDestroysTheObjectOnce) {
    std::atomic<int> destroyed{0};
    {
        SharingPtr<Base> first(new Counted(destroyed));
        EXPECT_TRUE(first.IsUnique());
        SharingPtr<Base> second = first;
        EXPECT_FALSE(first.IsUnique());
        EXPECT_EQ(second.get(), first.get());
        first.Reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_TRUE(second.IsUnique());
        SharingPtr<Base> moved = std::move(second);
        EXPECT_EQ(second.get(), nullptr);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SharingPtr, ConvertsToBaseAndAssigns) {
    std::atomic<int> destroyed{0};
    SharingPtr<Counted> derived = MakeSharing<Counted>(destroyed);
    SharingPtr<Base> base = derived;
    EXPECT_EQ(base.UseCount(), 2);
    base = SharingPtr<Base>(new Counted(destroyed));
    EXPECT_EQ(destroyed, 0);
    derived = nullptr;
    EXPECT_EQ(destroyed, 1);
    base = base; // self-assignment keeps the object
    EXPECT_TRUE(base.IsUnique());
}

struct Throwing : Base {
    explicit Throwing(std::atomic<int>& constructed) {
        ++constructed;
        throw std::runtime_error("no");
    }
};

TEST(SharingPtr, MakeSharingKeepsCounterAndObjectTogether) {
    std::atomic<int> destroyed{0};
    {
        SharingPtr<Counted> made = MakeSharing<Counted>(destroyed);
        SharingPtr<Base> base = made;
        made.Reset();
        EXPECT_TRUE(base.IsUnique());
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1); // destroyed as a Counted through the base holder, block freed

    // A constructor that throws leaves nothing behind (the leak checker would see the block).
    std::atomic<int> constructed{0};
    EXPECT_THROW(MakeSharing<Throwing>(constructed), std::runtime_error);
    EXPECT_EQ(constructed, 1);
    testing_support::FailNextAllocation();
    EXPECT_THROW(MakeSharing<Counted>(destroyed), std::bad_alloc);
    EXPECT_EQ(destroyed, 1);
}

TEST(SharingPtr, ObjectIsDestroyedOnceWhenNoCounterCanBeMade) {
    std::atomic<int> destroyed{0};
    Counted* raw = new Counted(destroyed);
    testing_support::FailNextAllocation();
    EXPECT_THROW(SharingPtr<Base>{raw}, std::bad_alloc);
    EXPECT_EQ(destroyed, 1);

    auto owned = std::make_unique<Counted>(destroyed);
    testing_support::FailNextAllocation();
    EXPECT_THROW(SharingPtr<Base>{std::move(owned)}, std::bad_alloc);
    EXPECT_EQ(destroyed, 2);
}

TEST(SharingPtr, CopiesAndReleasesOnManyThreadsDestroyExactlyOnce) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> destroyed{0};
        std::vector<std::thread> threads;
        {
            SharingPtr<Base> shared(new Counted(destroyed));
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([copy = shared]() mutable {
                    for (int i = 0; i < 1000; ++i) {
                        SharingPtr<Base> again = copy;
                        again.Reset();
                    }
                    copy.Reset();
                });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(destroyed, 1);
    }
}

} // namespace
