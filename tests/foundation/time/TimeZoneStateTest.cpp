#include "foundation/time/TimeZoneState.h"

#include "support/ScopedTimeZone.h"

#include <clocale>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(FormatTime, MatchesStrftimeInTheCLocale) {
    ASSERT_STREQ(std::setlocale(LC_TIME, nullptr), "C");
    std::mt19937_64 random(2026);
    for (const char* zone : test::kZones) {
        test::ScopedTimeZone scoped(zone);
        for (int i = 0; i < 300; ++i) {
            // 1900 to 2100
            const std::time_t t =
                -2'208'988'800 + static_cast<std::time_t>(random() % 6'311'433'600ULL);
            std::tm parts{};
            ASSERT_NE(localtime_r(&t, &parts), nullptr);
            char expected[64];
            std::strftime(expected, sizeof expected, "%a, %d %b %Y %H:%M:%S %z", &parts);
            const auto offset = ZoneOffset::FromSeconds(static_cast<std::int32_t>(parts.tm_gmtoff));
            const CalendarTimeText text = FormatTime(t * Duration{1'000'000}, offset);
            ASSERT_EQ(std::string(text.View()), expected) << zone << " at " << t;
        }
    }
}

TEST(CurrentZoneOffset, IsTheZonesOffsetNow) {
    for (const char* zone : test::kZones) {
        test::ScopedTimeZone scoped(zone);
        const ZoneOffset offset = CurrentZoneOffset();
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        EXPECT_EQ(offset.seconds, parts.tm_gmtoff) << zone;
        EXPECT_EQ(offset.microseconds, parts.tm_gmtoff * 1'000'000LL) << zone;
    }
}

TEST(TimeZoneState, BiasesFollowTheCurrentKindOfTime) {
    TimeZoneState state;
    state.info.Bias = -60;
    state.info.StandardBias = 5;
    state.info.DaylightBias = -60;
    state.info.StandardDate.wMonth = 10;
    state.info.DaylightDate.wMonth = 3;
    struct Case {
        win32::DWORD code;
        std::int32_t total;
        bool daylightSaving;
    } cases[] = {{0, -60, false}, {1, -55, true}, {2, -120, true}};
    for (const auto& c : cases) {
        state.code = c.code;
        EXPECT_EQ(state.TotalBias(), c.total) << c.code;
        EXPECT_EQ(state.HasDaylightSaving(), c.daylightSaving) << c.code;
    }
    state.code = 2;
    state.info.DaylightDate.wMonth = 0; // no daylight rule
    EXPECT_EQ(state.TotalBias(), -60);
    EXPECT_FALSE(state.HasDaylightSaving());
}

TEST(MicrosecondsToFileTime, CorrectsOnlyLocalVolumesWithinTheRunTimesRange) {
    test::ScopedTimeZone scoped("Europe/Berlin");
    TimeZoneState standard;
    standard.code = win32::TIME_ZONE_ID_STANDARD;
    standard.info.Bias = -60;
    standard.info.DaylightBias = -60;
    standard.info.StandardDate.wMonth = 10;
    standard.info.DaylightDate.wMonth = 3;
    TimeZoneState daylight = standard;
    daylight.code = win32::TIME_ZONE_ID_DAYLIGHT;
    constexpr Duration hour = 3'600'000'000;
    constexpr Duration july = 1'783'000'000'000'000;    // summer time in Berlin
    constexpr Duration january = 1'767'225'600'000'000; // winter time
    struct Case {
        Duration instant;
        bool local;
        const TimeZoneState& state;
        Duration corrected;
    } cases[] = {
        {0, false, standard, 0},
        {july, false, standard, july},
        {july, true, standard, july + hour},
        {january, true, standard, january},
        {july, true, daylight, july}, // + 1 hour for summer, - 1 hour extra bias now
        {january, true, daylight, january - hour},
        {-1'000'000, true, standard, -1'000'000},
        {2'147'483'648'000'000, true, daylight, 2'147'483'648'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MicrosecondsToFileTime(c.instant, c.local, c.state),
                  c.corrected * 10 + 116444736000000000)
            << c.instant << " " << c.local << " " << c.state.code;
    EXPECT_EQ(MicrosecondsToFileTime(0, false), 116444736000000000);
    // Instants beyond a FILETIME's reach stop at its ends instead of wrapping.
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(MicrosecondsToFileTime(largest, false), largest);
    EXPECT_EQ(MicrosecondsToFileTime(largest - 1, true, daylight), largest);
    EXPECT_EQ(MicrosecondsToFileTime(smallest, false), smallest);
}

} // namespace
