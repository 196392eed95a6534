// The date text on the log path: formatting an instant, reading a date back, and the local
// zone's offset, each beside what a C or C++ program would use instead.
#include "foundation/time/CalendarTime.h"
#include "foundation/time/MonotonicClock.h"
#include "foundation/time/TimeParser.h"
#include "foundation/time/TimeZoneState.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

namespace {

constexpr std::time_t kInstant = 1'796'994'309; // Fri, 11 Dec 2026 14:05:09 +0100

void BM_FormatTime(benchmark::State& state) {
    const auto zone = ZoneOffset::FromSeconds(3600);
    Duration instant = kInstant * Duration{1'000'000};
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatTime(instant, zone));
        instant += 1'000'000;
    }
}
BENCHMARK(BM_FormatTime);

void BM_Strftime(benchmark::State& state) {
    std::time_t t = kInstant + 3600;
    char text[64];
    for (auto _ : state) {
        std::tm parts{};
        gmtime_r(&t, &parts);
        benchmark::DoNotOptimize(
            std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0100", &parts));
        ++t;
    }
}
BENCHMARK(BM_Strftime);

void BM_ParseCalendarTime(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseCalendarTime("Fri, 11 Dec 2026 14:05:09 +0100"));
}
BENCHMARK(BM_ParseCalendarTime);

void BM_Strptime(benchmark::State& state) {
    for (auto _ : state) {
        std::tm parts{};
        benchmark::DoNotOptimize(
            strptime("Fri, 11 Dec 2026 14:05:09 +0100", "%a, %d %b %Y %H:%M:%S %z", &parts));
        benchmark::DoNotOptimize(timegm(&parts));
    }
}
BENCHMARK(BM_Strptime);

void BM_CurrentZoneOffset(benchmark::State& state) {
    setenv("TZ", "Europe/Berlin", 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(CurrentZoneOffset());
}
BENCHMARK(BM_CurrentZoneOffset);

void BM_LocaltimeOffset(benchmark::State& state) {
    setenv("TZ", "Europe/Berlin", 1);
    for (auto _ : state) {
        tzset();
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        benchmark::DoNotOptimize(parts.tm_gmtoff);
    }
}
BENCHMARK(BM_LocaltimeOffset);

void BM_MonotonicNow(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(MonotonicNow());
}
BENCHMARK(BM_MonotonicNow);

void BM_ClockGettime(benchmark::State& state) {
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_ClockGettime);

} // namespace
