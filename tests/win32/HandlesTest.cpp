#include "win32/Handles.h"

#include "support/TracedChild.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/Threads.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

win32::HANDLE NewEvent(bool manualReset, bool initial) {
    win32::HANDLE event = win32::CreateEventW(nullptr, manualReset, initial, nullptr);
    EXPECT_NE(event, nullptr);
    return event;
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
    win32::HANDLE event = NewEvent(true, false);
    EXPECT_EQ(win32::WaitForSingleObject(event, 0), win32::WAIT_TIMEOUT);
    ASSERT_TRUE(win32::SetEvent(event));
    EXPECT_EQ(win32::WaitForSingleObject(event, 0), win32::WAIT_OBJECT_0);
    EXPECT_EQ(win32::WaitForSingleObject(event, win32::INFINITE), win32::WAIT_OBJECT_0);
    ASSERT_TRUE(win32::ResetEvent(event));
    EXPECT_EQ(win32::WaitForSingleObject(event, 0), win32::WAIT_TIMEOUT);
    EXPECT_TRUE(win32::CloseHandle(event));
}

TEST(Events, AutoResetReleasesOneWait) {
    win32::HANDLE event = NewEvent(false, true);
    EXPECT_EQ(win32::WaitForSingleObject(event, 0), win32::WAIT_OBJECT_0);
    EXPECT_EQ(win32::WaitForSingleObject(event, 0), win32::WAIT_TIMEOUT);
    win32::CloseHandle(event);
}

TEST(Events, TimedWaitEndsNotBeforeItsTime) {
    win32::HANDLE event = NewEvent(true, false);
    const auto start = Clock::now();
    EXPECT_EQ(win32::WaitForSingleObject(event, 30), win32::WAIT_TIMEOUT);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 30ms);
    EXPECT_LT(waited, 2s);
    win32::CloseHandle(event);
}

TEST(Events, SetFromAnotherThreadWakesTheWaiter) {
    win32::HANDLE event = NewEvent(true, false);
    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        win32::SetEvent(event);
    });
    EXPECT_EQ(win32::WaitForSingleObject(event, 10'000), win32::WAIT_OBJECT_0);
    setter.join();
    win32::CloseHandle(event);
}

TEST(Events, WaitForMultipleReportsTheFirstSignalled) {
    win32::HANDLE events[3] = {NewEvent(true, false), NewEvent(true, true), NewEvent(true, true)};
    EXPECT_EQ(win32::WaitForMultipleObjects(3, events, false, 0), win32::WAIT_OBJECT_0 + 1);
    EXPECT_EQ(win32::WaitForMultipleObjects(3, events, true, 0), win32::WAIT_TIMEOUT);
    win32::SetEvent(events[0]);
    EXPECT_EQ(win32::WaitForMultipleObjects(3, events, false, 0), win32::WAIT_OBJECT_0);
    EXPECT_EQ(win32::WaitForMultipleObjects(3, events, true, 0), win32::WAIT_OBJECT_0);
    for (auto event : events)
        win32::CloseHandle(event);
}

// A wait of no time, as a stop check in a download loop makes one per chunk, only looks: it never
// goes to the kernel to sleep, so thousands of them make no futex call (one each before).
TEST(Events, AWaitOfNoTimeMakesNoSystemCall) {
    constexpr int waits = 20'000;
    long futexCalls = 0;
    const testing_support::TracedRun run = testing_support::RunTracedChild(
        [] {
            win32::HANDLE events[2] = {NewEvent(true, false), NewEvent(false, false)};
            int failures = 0;
            for (int round = 0; round < waits / 4; ++round) {
                failures += win32::WaitForSingleObject(events[0], 0) != win32::WAIT_TIMEOUT;
                failures +=
                    win32::WaitForMultipleObjects(2, events, false, 0) != win32::WAIT_TIMEOUT;
                failures +=
                    win32::WaitForMultipleObjects(2, events, true, 0) != win32::WAIT_TIMEOUT;
                win32::SetEvent(events[1]);
                failures += win32::WaitForSingleObject(events[1], 0) != win32::WAIT_OBJECT_0;
            }
            return failures == 0 ? 0 : 1;
        },
        [&](const testing_support::SystemCallExit& call) {
            if (call.number == SYS_futex)
                ++futexCalls;
        });
    if (!run.permitted)
        GTEST_SKIP() << "this machine does not allow tracing";
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    // What a start-up or a sanitizer's own locks may take, far below one per wait.
    EXPECT_LT(futexCalls, waits / 20);
}

TEST(Handles, ClosedAndUnknownHandlesFail) {
    win32::HANDLE event = NewEvent(true, false);
    ASSERT_TRUE(win32::CloseHandle(event));
    for (win32::HANDLE bad :
         {event, static_cast<win32::HANDLE>(nullptr), win32::INVALID_HANDLE_VALUE}) {
        win32::SetLastError(0);
        EXPECT_FALSE(win32::CloseHandle(bad));
        EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_HANDLE);
        win32::SetLastError(0);
        EXPECT_EQ(win32::WaitForSingleObject(bad, 0), win32::WAIT_FAILED);
        EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_HANDLE);
        EXPECT_FALSE(win32::SetEvent(bad));
    }
}

TEST(Handles, InjectedFailuresSetTheLastError) {
    win32::FailNextCall("CreateEventW", win32::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(win32::CreateEventW(nullptr, true, false, nullptr), nullptr);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_NOT_ENOUGH_MEMORY);
    win32::HANDLE event = NewEvent(true, true);
    win32::FailNextCall("WaitForSingleObject", win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win32::WaitForSingleObject(event, 0), win32::WAIT_FAILED);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win32::WaitForSingleObject(event, 0), win32::WAIT_OBJECT_0);
    win32::CloseHandle(event);
}

unsigned ReturnArgument(void* argument) {
    auto* gate = static_cast<std::atomic<bool>*>(argument);
    while (!gate->load())
        std::this_thread::sleep_for(1ms);
    return 42;
}

TEST(Threads, HandleIsSignalledWhenTheProcedureHasReturned) {
    std::atomic<bool> gate{false};
    auto thread = reinterpret_cast<win32::HANDLE>(
        win32::_beginthreadex(nullptr, 0, ReturnArgument, &gate, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    win32::DWORD code = 0;
    EXPECT_EQ(win32::WaitForSingleObject(thread, 0), win32::WAIT_TIMEOUT);
    ASSERT_TRUE(win32::GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, win32::STILL_ACTIVE);
    gate = true;
    EXPECT_EQ(win32::WaitForSingleObject(thread, win32::INFINITE), win32::WAIT_OBJECT_0);
    ASSERT_TRUE(win32::GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(win32::CloseHandle(thread));
}

TEST(Threads, ClosingTheHandleOfARunningThreadLetsItFinish) {
    static std::atomic<bool> gate{false};
    static std::atomic<bool> finished{false};
    auto thread = reinterpret_cast<win32::HANDLE>(win32::_beginthreadex(
        nullptr, 0,
        [](void*) -> unsigned {
            ReturnArgument(&gate);
            finished = true;
            return 0;
        },
        nullptr, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(win32::CloseHandle(thread));
    gate = true;
    for (int i = 0; i < 5000 && !finished; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(finished);
}

TEST(Threads, FailedStartSetsErrno) {
    win32::FailNextCall("_beginthreadex", win32::ERROR_NOT_ENOUGH_MEMORY);
    errno = 0;
    EXPECT_EQ(win32::_beginthreadex(nullptr, 0, ReturnArgument, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(errno, EAGAIN);
}

} // namespace
