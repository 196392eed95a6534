#include "win32/Clocks.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(PerformanceCounter, CountsAtItsFrequency) {
    std::int64_t frequency = 0, before = 0, after = 0;
    ASSERT_TRUE(win32::QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency, 10'000'000);
    ASSERT_TRUE(win32::QueryPerformanceCounter(&before));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(win32::QueryPerformanceCounter(&after));
    EXPECT_GE(after - before, frequency / 50);
    EXPECT_LT(after - before, frequency * 2);
}

TEST(SystemTime, IsTheCurrentUtcTimeBrokenDown) {
    // std::time reads a coarse clock that may lag the precise one; compare on the precise one.
    auto preciseSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    const std::time_t before = preciseSeconds();
    win32::SYSTEMTIME now{};
    win32::GetSystemTime(&now);
    const std::time_t after = preciseSeconds();
    std::tm parts{};
    parts.tm_year = now.wYear - 1900;
    parts.tm_mon = now.wMonth - 1;
    parts.tm_mday = now.wDay;
    parts.tm_hour = now.wHour;
    parts.tm_min = now.wMinute;
    parts.tm_sec = now.wSecond;
    const std::time_t seconds = timegm(&parts);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(now.wDayOfWeek, parts.tm_wday);
    EXPECT_LT(now.wMilliseconds, 1000);
}

} // namespace
