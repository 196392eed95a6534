#include "foundation/threads/ThreadGroup.h"

#include "foundation/FailingAllocation.h"
#include "foundation/threads/Event.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <vector>

namespace {

TEST(ThreadGroup, DestructionWaitsForEveryThread) {
    Event go;
    std::atomic<int> finished{0};
    {
        ThreadGroup group;
        for (int i = 0; i < 3; ++i)
            group.CreateThread([&] {
                go.Wait(InfiniteDuration);
                ++finished;
            });
        EXPECT_EQ(group.Size(), 3u);
        go.Set();
    }
    EXPECT_EQ(finished, 3);
}

TEST(ThreadGroup, CreateThreadDropsEndedThreadsFirst) {
    ThreadGroup group;
    Event quickDone, hold;
    group.CreateThread([&] { quickDone.Set(); });
    group.CreateThread([&] { hold.Wait(InfiniteDuration); });
    quickDone.Wait(InfiniteDuration);
    // The quick thread may need a moment to finish after setting its event.
    for (int i = 0; i < 5000; ++i) {
        group.RemoveFinished();
        if (group.Size() == 1)
            break;
        Event().Wait(1000); // 1 ms
    }
    EXPECT_EQ(group.Size(), 1u);
    group.CreateThread([] {});
    EXPECT_EQ(group.Size(), 2u);
    hold.Set();
    group.JoinAll();
    EXPECT_EQ(group.Size(), 0u);
    group.JoinAll(); // empty: returns at once
}

struct TrackedBody : VoidCallable {
    TrackedBody(std::atomic<int>& destroyed, Event& go) : destroyed_(destroyed), go_(go) {}
    ~TrackedBody() override { ++destroyed_; }
    void Call() override { go_.Wait(InfiniteDuration); }
    std::atomic<int>& destroyed_;
    Event& go_;
};

TEST(ThreadGroup, KeepsBodiesAliveUntilJoined) {
    std::atomic<int> destroyed{0};
    Event go;
    ThreadGroup group;
    group.Add(std::make_unique<TrackedBody>(destroyed, go));
    group.Add(std::make_unique<TrackedBody>(destroyed, go));
    group.RemoveFinished();
    EXPECT_EQ(destroyed, 0);
    go.Set();
    group.JoinAll();
    EXPECT_EQ(destroyed, 2);
}

TEST(ThreadGroup, FailedStartDestroysTheBodyAndAddsNothing) {
    std::atomic<int> destroyed{0};
    Event go;
    ThreadGroup group;
    win32::FailNextCall("_beginthreadex", win32::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_THROW(group.Add(std::make_unique<TrackedBody>(destroyed, go)),
                 WindowsPlatform::ThreadError);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(group.Size(), 0u);
}

} // namespace

namespace {

// No room for the record: the thread must not start, since dropping a started one would wait
// for its end, which may never come.
TEST(ThreadGroup, NoRoomForTheRecordStartsNoThread) {
    ThreadGroup group;
    std::atomic<bool> ran{false};
    testing_support::FailNextAllocation(sizeof(SharingPtr<VoidCallable>) + sizeof(ThreadHandle));
    EXPECT_THROW(group.CreateThread([&] { ran = true; }), std::bad_alloc);
    EXPECT_EQ(group.Size(), 0u);
    group.CreateThread([] {});
    group.JoinAll();
    EXPECT_FALSE(ran);
}

} // namespace
