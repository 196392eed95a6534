#include "win32/TimeZone.h"

#include "support/ScopedTimeZone.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

long CurrentOffsetSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_gmtoff;
}

TEST(TimeZoneInformation, CurrentBiasIsTheCurrentOffset) {
    for (const char* zone : test::kZones) {
        test::ScopedTimeZone scoped(zone);
        win32::TIME_ZONE_INFORMATION info{};
        const win32::DWORD id = win32::GetTimeZoneInformation(&info);
        ASSERT_NE(id, win32::TIME_ZONE_ID_INVALID) << zone;
        std::int32_t bias = info.Bias;
        if (id == win32::TIME_ZONE_ID_DAYLIGHT)
            bias += info.DaylightBias;
        if (id == win32::TIME_ZONE_ID_STANDARD)
            bias += info.StandardBias;
        EXPECT_EQ(bias * -60, CurrentOffsetSeconds()) << zone;
        if (id == win32::TIME_ZONE_ID_UNKNOWN) {
            EXPECT_EQ(info.DaylightDate.wMonth, 0) << zone;
            EXPECT_EQ(info.StandardDate.wMonth, 0) << zone;
        } else {
            EXPECT_NE(info.DaylightBias, 0) << zone;
        }
    }
}

TEST(TimeZoneInformation, BerlinSwitchesInMarchAndOctober) {
    test::ScopedTimeZone scoped("Europe/Berlin");
    win32::TIME_ZONE_INFORMATION info{};
    const win32::DWORD id = win32::GetTimeZoneInformation(&info);
    ASSERT_TRUE(id == win32::TIME_ZONE_ID_STANDARD || id == win32::TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(info.Bias, -60);
    EXPECT_EQ(info.StandardBias, 0);
    EXPECT_EQ(info.DaylightBias, -60);
    EXPECT_EQ(info.DaylightDate.wMonth, 3);
    EXPECT_EQ(info.DaylightDate.wHour, 2);
    EXPECT_EQ(info.DaylightDate.wDayOfWeek, 0);
    EXPECT_EQ(info.StandardDate.wMonth, 10);
    EXPECT_EQ(info.StandardDate.wHour, 3);
    EXPECT_EQ(info.StandardDate.wDayOfWeek, 0);
}

TEST(TimeZoneInformation, FixedZonesHaveNoDaylightSaving) {
    struct Case {
        const char* zone;
        std::int32_t bias;
    } cases[] = {{"UTC", 0}, {"Asia/Kolkata", -330}, {"Etc/GMT+12", 720}, {"<+0545>-5:45", -345}};
    for (const auto& c : cases) {
        test::ScopedTimeZone scoped(c.zone);
        win32::TIME_ZONE_INFORMATION info{};
        EXPECT_EQ(win32::GetTimeZoneInformation(&info), win32::TIME_ZONE_ID_UNKNOWN) << c.zone;
        EXPECT_EQ(info.Bias, c.bias) << c.zone;
    }
}

TEST(CRunTime, MktimeReadsLocalTimeAndReportsDaylightSaving) {
    test::ScopedTimeZone scoped("Europe/Berlin");
    const std::int64_t july = 1'783'000'000; // 2026-07-02, summer time
    std::tm parts{};
    ASSERT_EQ(win32::gmtime_s(&parts, &july), 0);
    parts.tm_isdst = -1;
    EXPECT_EQ(win32::_mktime64(&parts), july - 7200);
    EXPECT_GT(parts.tm_isdst, 0);
}

} // namespace
