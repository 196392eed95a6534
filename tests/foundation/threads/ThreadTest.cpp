#include "foundation/threads/Thread.h"

#include "foundation/FailingAllocation.h"
#include "foundation/core/WindowsError.h"
#include "foundation/threads/Event.h"
#include "foundation/threads/ThreadExitCallbacks.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

// Exit callbacks are process-wide and only grow: these record what ran on this thread.
thread_local std::vector<int>* exitLog = nullptr;
template <int N>
void LogExit() {
    if (exitLog != nullptr)
        exitLog->push_back(N);
}

TEST(Thread, RunsTheBodyThenTheExitCallbacksInRegistrationOrder) {
    static const bool registered = [] {
        RegisterThreadExitCallback(LogExit<1>);
        RegisterThreadExitCallback(LogExit<2>);
        RegisterThreadExitCallback(LogExit<3>);
        RegisterThreadExitCallback(LogExit<4>);
        RegisterThreadExitCallback(LogExit<5>);
        RegisterThreadExitCallback(LogExit<6>); // beyond the inline room
        return true;
    }();
    ASSERT_TRUE(registered);
    std::vector<int> seen;
    CallableFunction body([&] {
        exitLog = &seen;
        seen.push_back(0);
    });
    StartCallableThread(&body).Join();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(Thread, HandleReleaseJoins) {
    std::atomic<bool> done{false};
    Event go;
    CallableFunction body([&] {
        go.Wait(InfiniteDuration);
        done = true;
    });
    {
        ThreadHandle thread = StartCallableThread(&body);
        EXPECT_FALSE(thread.TryJoin());
        go.Set();
    }
    EXPECT_TRUE(done);
}

TEST(Thread, TryJoinClosesAnEndedThread) {
    CallableFunction body([] {});
    win32::HANDLE thread = StartThread(&body);
    while (!TryJoinThread(thread))
        ;
    EXPECT_THROW(JoinThread(thread), Windows::Error); // the handle is closed
}

TEST(Thread, NullHandlesJoinAtOnce) {
    EXPECT_NO_THROW(JoinThread(nullptr));
    EXPECT_TRUE(TryJoinThread(nullptr));
    ThreadHandle empty;
    EXPECT_TRUE(empty.TryJoin());
}

TEST(Thread, FailedStartThrowsThreadErrorWithErrno) {
    win32::FailNextCall("_beginthreadex", win32::ERROR_NOT_ENOUGH_MEMORY);
    CallableFunction body([] {});
    try {
        StartThread(&body);
        FAIL() << "no exception";
    } catch (const WindowsPlatform::ThreadError& error) {
        EXPECT_EQ(error.Errno(), EAGAIN);
    }
}

// Whichever allocation of a start fails, no thread runs: the caller of a failed start destroys
// the body.
TEST(Thread, StartThatRunsOutOfMemoryRunsNothing) {
    Event started;
    CallableFunction body([&] { started.Set(); });
    for (unsigned allocation = 0;; ++allocation) {
        testing_support::FailNextAllocation(0, allocation);
        win32::HANDLE thread = nullptr;
        try {
            thread = StartThread(&body);
        } catch (const std::bad_alloc&) {
            EXPECT_FALSE(started.Wait(50'000)) << "allocation " << allocation;
            continue;
        }
        testing_support::ClearAllocationFailure(); // a start makes fewer allocations
        JoinThread(thread);
        EXPECT_TRUE(started.Wait(0));
        EXPECT_GE(allocation, 1u);
        break;
    }
}

void ExitWithCode7() {
    std::_Exit(7);
}

TEST(ThreadDeathTest, EscapingExceptionEndsTheProcessWithoutExitCallbacks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RegisterThreadExitCallback(ExitWithCode7);
            CallableFunction body([] { throw std::runtime_error("escaped the body"); });
            StartCallableThread(&body).Join();
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGABRT), "terminate called after throwing");
}

TEST(ThreadDeathTest, CallingAnEmptyFunctionEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CallableFunction body{std::function<void()>()};
            StartCallableThread(&body).Join();
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGABRT), "bad_function_call");
}

} // namespace
