// The local time zone as Windows describes it, derived from the C library's zone data (TZ or
// /etc/localtime) afresh on every call, and the C run time's gmtime/mktime pair.
#pragma once

#include "win32/Clocks.h"

#include <ctime>

namespace win32 {

inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// Biases in minutes, UTC = local time + bias.
struct TIME_ZONE_INFORMATION {
    std::int32_t Bias;
    char16_t StandardName[32];
    SYSTEMTIME StandardDate;
    std::int32_t StandardBias;
    char16_t DaylightName[32];
    SYSTEMTIME DaylightDate;
    std::int32_t DaylightBias;
};

// Bias is the standard offset and DaylightBias the daylight offset's difference from it; the
// dates are the nearest switches into each kind of time (absolute form: wYear set, local time
// of the kind being left). A zone without switches within a year around now reports
// TIME_ZONE_ID_UNKNOWN with its current offset as Bias and both dates' months 0. Whatever the
// zone, Bias plus the bias of the current kind is the current offset.
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info);

// gmtime_s of the C run time: 0, or EINVAL when the time cannot be broken down.
int gmtime_s(std::tm* result, const std::int64_t* seconds);
// _mktime64: the broken-down local time as seconds since 1970 (tm_isdst -1 lets the zone
// decide and is updated); -1 when it cannot be represented.
std::int64_t _mktime64(std::tm* parts);

} // namespace win32
