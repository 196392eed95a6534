// The monotonic performance counter and the UTC wall clock.
#pragma once

#include "win32/Handles.h"

#include <cstdint>
#include <ctime>

namespace win32 {

// Ticks of 100 ns since an arbitrary origin (CLOCK_MONOTONIC), at a fixed frequency of 10 MHz.
BOOL QueryPerformanceCounter(std::int64_t* count);
BOOL QueryPerformanceFrequency(std::int64_t* frequency);

struct SYSTEMTIME {
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

// The current UTC time (CLOCK_REALTIME), broken down.
void GetSystemTime(SYSTEMTIME* time);

// A broken-down time of the C library in the Windows form.
SYSTEMTIME ToSystemTime(const std::tm& parts, std::uint16_t milliseconds);

} // namespace win32
