#include "foundation/threads/Locks.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSectionLock, IsRecursiveAndExcludesOtherThreads) {
    CriticalSection section;
    InitCriticalSection(section);
    std::atomic<bool> entered{false};
    std::thread other;
    {
        CriticalSectionLock outer = LockCriticalSection(section);
        CriticalSectionLock inner = LockCriticalSection(section); // same thread: recursive
        other = std::thread([&] {
            CriticalSectionLock lock = LockCriticalSection(section);
            entered = true;
        });
        CriticalSectionLock moved = std::move(inner);
        EXPECT_FALSE(inner.IsHeld());
        EXPECT_TRUE(moved.IsHeld());
        EXPECT_FALSE(entered);
    }
    other.join();
    EXPECT_TRUE(entered);
    DestroyCriticalSection(section);
}

TEST(LockedObject, SerialisesUpdates) {
    Lockable<int> counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10'000; ++i)
                ++*LockObject(counter);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(*LockObject(counter), 40'000);
}

TEST(CriticalSectionGuard, OnlyTheLastCopyLeaves) {
    CriticalSection section;
    auto othersCanEnter = [&] {
        bool entered = false;
        std::thread([&] {
            entered = section.mutex.try_lock();
            if (entered)
                section.mutex.unlock();
        }).join();
        return entered;
    };
    {
        auto first = std::make_unique<CriticalSectionGuard>(section);
        auto second = std::make_unique<CriticalSectionGuard>(*first);
        auto third = std::make_unique<CriticalSectionGuard>(*second);
        first.reset();
        EXPECT_FALSE(othersCanEnter());
        third.reset();
        EXPECT_FALSE(othersCanEnter());
    }
    EXPECT_TRUE(othersCanEnter());
    { CriticalSectionGuard alone(section); }
    EXPECT_TRUE(othersCanEnter());
}

TEST(SRWLocks, SharedHoldersCoexistAndExcludeWriters) {
    win32::SRWLOCK lock;
    SRWSharedLock reader1(lock);
    SRWSharedLock reader2(lock);
    bool writerGotIn = true;
    std::thread([&] { writerGotIn = lock.mutex.try_lock(); }).join();
    EXPECT_FALSE(writerGotIn);
    reader1.Release();
    reader2.Release();
    {
        SRWExclusiveLock writer(lock);
        bool readerGotIn = true;
        std::thread([&] { readerGotIn = lock.mutex.try_lock_shared(); }).join();
        EXPECT_FALSE(readerGotIn);
    }
    EXPECT_TRUE(lock.mutex.try_lock());
    lock.mutex.unlock();
}

} // namespace
