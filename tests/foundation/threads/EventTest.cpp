#include "foundation/threads/Event.h"

#include "foundation/core/WindowsError.h"
#include "foundation/time/MonotonicClock.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr Duration kShortWait = 20'000; // 20 ms
constexpr Duration kGenerous = 5'000'000;

TEST(Event, StaysSetUntilReset) {
    Event event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(InfiniteDuration));
    EXPECT_TRUE(event.Wait(-5));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, TimedWaitReturnsNotBeforeItsTime) {
    Event event;
    const Duration start = MonotonicNow();
    EXPECT_FALSE(event.Wait(kShortWait));
    const Duration waited = MonotonicNow() - start;
    EXPECT_GE(waited, kShortWait);
    EXPECT_LT(waited, kGenerous);
}

TEST(Event, SetOnAnotherThreadEndsTheWait) {
    Event event;
    std::thread setter([&] { event.Set(); });
    const Duration start = MonotonicNow();
    EXPECT_TRUE(event.Wait(kGenerous * 2));
    EXPECT_LT(MonotonicNow() - start, kGenerous);
    setter.join();
}

TEST(WaitForEitherEvent, ReportsWhichEventIsSet) {
    Event first, second;
    EXPECT_EQ(WaitForEitherEvent(first, second, 0), nullptr);
    second.Set();
    EXPECT_EQ(WaitForEitherEvent(first, second, kShortWait), &second);
    first.Set();
    EXPECT_EQ(WaitForEitherEvent(first, second, 0), &first);
    first.Reset();
    second.Reset();
    const Duration start = MonotonicNow();
    EXPECT_EQ(WaitForEitherEvent(first, second, kShortWait), nullptr);
    EXPECT_GE(MonotonicNow() - start, kShortWait);
}

TEST(Event, PlatformFailuresBecomeWindowsErrors) {
    win32::FailNextCall("CreateEventW", win32::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_THROW(Event(), Windows::Error);
    Event event;
    win32::FailNextCall("SetEvent", win32::ERROR_ACCESS_DENIED);
    EXPECT_THROW(event.Set(), Windows::Error);
    win32::FailNextCall("WaitForSingleObject", win32::ERROR_INVALID_HANDLE);
    EXPECT_THROW(event.Wait(0), Windows::Error);
    Event other;
    win32::FailNextCall("WaitForMultipleObjects", win32::ERROR_INVALID_HANDLE);
    EXPECT_THROW(WaitForEitherEvent(event, other, 0), Windows::Error);
}

} // namespace
