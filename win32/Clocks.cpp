#include "win32/Clocks.h"

#include <ctime>

namespace win32 {

namespace {
constexpr std::int64_t kTicksPerSecond = 10'000'000;
}

BOOL QueryPerformanceCounter(std::int64_t* count) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    *count = now.tv_sec * kTicksPerSecond + now.tv_nsec / 100;
    return 1;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency) {
    *frequency = kTicksPerSecond;
    return 1;
}

void GetSystemTime(SYSTEMTIME* time) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    *time = ToSystemTime(parts, static_cast<std::uint16_t>(now.tv_nsec / 1'000'000));
}

SYSTEMTIME ToSystemTime(const std::tm& parts, std::uint16_t milliseconds) {
    return {static_cast<std::uint16_t>(parts.tm_year + 1900),
            static_cast<std::uint16_t>(parts.tm_mon + 1),
            static_cast<std::uint16_t>(parts.tm_wday),
            static_cast<std::uint16_t>(parts.tm_mday),
            static_cast<std::uint16_t>(parts.tm_hour),
            static_cast<std::uint16_t>(parts.tm_min),
            static_cast<std::uint16_t>(parts.tm_sec),
            milliseconds};
}

} // namespace win32
