#include "foundation/time/CalendarTime.h"

#include "foundation/streams/DataStreamErrors.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Text(const CalendarTimeText& text) {
    return std::string(text.View());
}

CalendarTime At(int year, int month, int day, int hour, int minute, int second, int zone = 0) {
    CalendarTime t;
    t.date = {static_cast<std::uint8_t>(day), month, year};
    t.time = {static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute),
              static_cast<std::uint8_t>(second)};
    t.zone = ZoneOffset::FromSeconds(zone);
    return t;
}

TEST(CalendarDate, DayNumberAndBackForEveryDayOfYears1To9999) {
    using namespace std::chrono;
    const sys_days first = year_month_day(year(1), January, day(1));
    const sys_days last = year_month_day(year(9999), December, day(31));
    const auto epoch = static_cast<std::int64_t>(DayNumberOf1970);
    std::uint32_t failures = 0;
    for (sys_days d = first; d <= last && failures < 10; d += days(1)) {
        const year_month_day ymd(d);
        CalendarDate date{static_cast<std::uint8_t>(unsigned(ymd.day())),
                          static_cast<std::int32_t>(unsigned(ymd.month())), int(ymd.year())};
        const std::uint32_t number = date.DayNumber();
        CalendarDate back{0, 0, 0};
        back.SetDayNumber(number);
        const bool ok = number == d.time_since_epoch().count() + epoch && back == date &&
                        date.IsValid() && date.WeekDay() == weekday(d).c_encoding();
        if (!ok) {
            ++failures;
            ADD_FAILURE() << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-"
                          << unsigned(ymd.day()) << " -> " << number << " -> " << back.year << "-"
                          << back.month << "-" << int(back.day);
        }
    }
}

TEST(CalendarDate, ValidityFollowsMonthLengthsAndLeapYears) {
    struct Case {
        int year, month, day;
        bool valid;
    } cases[] = {{2000, 2, 29, true},  {1900, 2, 29, false}, {2024, 2, 29, true},
                 {2023, 2, 29, false}, {2001, 4, 31, false}, {2001, 4, 30, true},
                 {2001, 1, 0, false},  {2001, 0, 1, false},  {2001, 13, 1, false},
                 {0, 2, 29, true},     {2001, 12, 31, true}};
    for (const auto& c : cases) {
        CalendarDate date{static_cast<std::uint8_t>(c.day), c.month, c.year};
        EXPECT_EQ(date.IsValid(), c.valid) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(CalendarDate, DayOfYearKeepsTheLeapDayInFebruary) {
    CalendarDate date{0, 0, 2024};
    date.SetDayOfYear(59);
    EXPECT_EQ(date, (CalendarDate{29, 2, 2024}));
    date.SetDayOfYear(60);
    EXPECT_EQ(date, (CalendarDate{1, 3, 2024}));
    date = {0, 0, 2023};
    date.SetDayOfYear(59);
    EXPECT_EQ(date, (CalendarDate{1, 3, 2023}));
}

TEST(CalendarTables, RejectMonthsAndWeekdaysOutOfRange) {
    EXPECT_THROW(DaysBeforeMonth(0, false), InvalidMonth);
    EXPECT_THROW(DaysInMonth(13, true), InvalidMonth);
    EXPECT_THROW(MonthAbbreviation(13), InvalidMonth);
    EXPECT_THROW(WeekDayAbbreviation(7), InvalidDay);
    EXPECT_EQ(DaysBeforeMonth(3, true), 60u);
    EXPECT_EQ(DaysBeforeMonth(3, false), 59u);
    EXPECT_EQ(DaysInMonth(2, true), 29u);
    EXPECT_EQ(WeekDayAbbreviation(6).View(), "Sat");
}

TEST(CalendarTime, FormatsInstantsInTheirZone) {
    struct Case {
        Duration instant;
        std::int32_t zone;
        const char* text;
    } cases[] = {
        {0, 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {0, 3600, "Thu, 01 Jan 1970 01:00:00 +0100"},
        {0, -5400, "Wed, 31 Dec 1969 22:30:00 -0130"},
        {1'796'994'309'000'000, 3600, "Fri, 11 Dec 2026 14:05:09 +0100"},
        {951'782'400'000'000, 0, "Tue, 29 Feb 2000 00:00:00 +0000"},
        {-62'135'596'800'000'000, 0, "Mon, 01 Jan 0001 00:00:00 +0000"},
        {253'402'300'799'000'000, 0, "Fri, 31 Dec 9999 23:59:59 +0000"},
        {0, 19800, "Thu, 01 Jan 1970 05:30:00 +0530"},
        {0, -12600 - 59, "Wed, 31 Dec 1969 20:29:01 -0330"},
        {999'999, 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
    };
    for (const auto& c : cases) {
        const CalendarTimeText text = FormatTime(c.instant, ZoneOffset::FromSeconds(c.zone));
        EXPECT_EQ(Text(text), c.text) << c.instant;
        EXPECT_EQ(text.text[text.length], '\0');
    }
}

TEST(CalendarTime, YearsWhoseTextDoesNotFitOverflow) {
    EXPECT_THROW(At(10000, 1, 1, 0, 0, 0).Format(), DataOverflow);
    EXPECT_THROW(At(2000, 13, 1, 0, 0, 0).Format(), InvalidMonth);
}

TEST(CalendarTime, WhatTheCalendarCannotHoldIsRefusedNotWrapped) {
    constexpr Duration firstInstant = -62'167'219'200'000'000; // 0000-01-01 00:00:00 UTC
    constexpr Duration lastInstant = std::numeric_limits<Duration>::max();
    EXPECT_EQ(Text(FormatTime(firstInstant, {})), "Sat, 01 Jan 0000 00:00:00 +0000");
    EXPECT_THROW(FormatTime(firstInstant - 1'000'000, {}), TimeOutOfRange);
    EXPECT_THROW(FormatTime(firstInstant, ZoneOffset::FromSeconds(-1)), TimeOutOfRange);
    EXPECT_THROW(At(0, 1, 1, 0, 30, 0, 3600).ToMicroseconds(), TimeOutOfRange);
    EXPECT_THROW(At(-1, 12, 31, 0, 0, 0).ToMicroseconds(), TimeOutOfRange);

    // The latest instants, read in a zone east of UTC, convert back without overflowing.
    const CalendarTime last =
        CalendarTime::FromMicroseconds(lastInstant, ZoneOffset::FromSeconds(3600));
    EXPECT_EQ(last.ToMicroseconds(), lastInstant / 1'000'000 * 1'000'000);
    CalendarTime beyond = last;
    beyond.AddSeconds(86400);
    EXPECT_THROW(beyond.ToMicroseconds(), TimeOutOfRange);
    EXPECT_THROW(At(2'000'000, 1, 1, 0, 0, 0).ToMicroseconds(), TimeOutOfRange);
    EXPECT_THROW(At(999'999, 12, 31, 0, 0, 0).date.AddDays(1), TimeOutOfRange);
    EXPECT_THROW(At(0, 1, 1, 0, 0, 0).date.AddDays(-1), TimeOutOfRange);
}

TEST(CalendarTime, AddSecondsCrossesDaysMonthsAndYears) {
    struct Case {
        CalendarTime start;
        std::int64_t seconds;
        CalendarTime expected;
    } cases[] = {
        {At(1970, 1, 1, 0, 0, 0), -1, At(1969, 12, 31, 23, 59, 59)},
        {At(2024, 2, 28, 12, 0, 0), 86400, At(2024, 2, 29, 12, 0, 0)},
        {At(2100, 2, 28, 12, 0, 0), 86400, At(2100, 3, 1, 12, 0, 0)},
        {At(2023, 12, 31, 23, 59, 59), 1, At(2024, 1, 1, 0, 0, 0)},
        {At(2024, 3, 1, 0, 0, 0), -86401, At(2024, 2, 28, 23, 59, 59)},
        {At(2000, 1, 1, 10, 0, 0), 400LL * 365 * 86400 + 97 * 86400, At(2400, 1, 1, 10, 0, 0)},
        {At(2000, 6, 15, 23, 0, 0), 3600, At(2000, 6, 16, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        CalendarTime t = c.start;
        t.AddSeconds(c.seconds);
        EXPECT_EQ(t.date, c.expected.date) << Text(c.start.Format()) << " + " << c.seconds;
        EXPECT_EQ(t.time, c.expected.time) << Text(c.start.Format()) << " + " << c.seconds;
    }
}

TEST(CalendarTime, ToMicrosecondsInvertsFromMicroseconds) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const Duration instant = static_cast<Duration>(random() % 400'000'000'000ULL) * 1'000'000 -
                                 62'000'000'000'000'000;
        const auto zone =
            ZoneOffset::FromSeconds(static_cast<std::int32_t>(random() % 100'000) - 50'000);
        EXPECT_EQ(CalendarTime::FromMicroseconds(instant, zone).ToMicroseconds(), instant);
    }
    EXPECT_EQ(At(1970, 1, 1, 1, 0, 0, 3600).ToMicroseconds(), 0);
    EXPECT_EQ(At(1969, 12, 31, 23, 59, 59).ToMicroseconds(), -1'000'000);
}

TEST(CalendarTime, CompareReadsBothTimesInOneZone) {
    const struct {
        const char* what;
        CalendarTime a, b;
        bool earlier;
    } cases[] = {
        {"09:00 UTC, 09:30 UTC", At(2020, 5, 1, 10, 0, 0, 3600), At(2020, 5, 1, 9, 30, 0), true},
        {"09:30 UTC, 09:00 UTC", At(2020, 5, 1, 9, 30, 0), At(2020, 5, 1, 10, 0, 0, 3600), false},
        {"one instant", At(2020, 5, 1, 10, 0, 0, 3600), At(2020, 5, 1, 9, 0, 0), false},
        {"different days once read in one zone", At(2020, 5, 1, 0, 30, 0, 3600),
         At(2020, 4, 30, 23, 45, 0), true},
        {"different days", At(2020, 5, 2, 0, 0, 0), At(2020, 5, 1, 23, 0, 0), false},
        // Each instant lies in the calendar, though one read in the other's zone would not.
        {"the first day, 01:30 UTC, 00:00 UTC", At(0, 1, 1, 0, 30, 0, -3600), At(0, 1, 1, 0, 0, 0),
         false},
        {"the first day, 00:00 UTC, 01:30 UTC", At(0, 1, 1, 0, 0, 0), At(0, 1, 1, 0, 30, 0, -3600),
         true},
        {"the first day, 01:00 UTC in two zones", At(0, 1, 1, 0, 0, 0, -3600), At(0, 1, 1, 1, 0, 0),
         false},
        {"the last day, 22:30 UTC, 23:00 UTC", At(LastCalendarYear, 12, 31, 23, 30, 0, 3600),
         At(LastCalendarYear, 12, 31, 23, 0, 0), true},
        {"the last day, 23:00 UTC, 22:30 UTC", At(LastCalendarYear, 12, 31, 23, 0, 0),
         At(LastCalendarYear, 12, 31, 23, 30, 0, 3600), false},
    };
    for (const auto& c : cases) {
        bool earlier = !c.earlier;
        EXPECT_NO_THROW(earlier = c.a.Compare(c.b)) << c.what;
        EXPECT_EQ(earlier, c.earlier) << c.what;
    }
}

TEST(SystemTimeNow, IsTheCurrentTimeInWholeSeconds) {
    // std::time reads a coarse clock that may lag; compare against the precise one.
    using std::chrono::system_clock;
    const auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = seconds();
    const Duration now = SystemTimeNow();
    const Duration again = SystemTimeNow();
    const auto after = seconds();
    EXPECT_EQ(now % 1'000'000, 0);
    EXPECT_EQ(again % 1'000'000, 0);
    EXPECT_GE(now / 1'000'000, before);
    EXPECT_GE(again, now);
    EXPECT_LE(again / 1'000'000, after); // a loaded machine may pause between the two calls
}

} // namespace
