// The local zone as Windows reports it, read afresh on every call so that a change of the zone
// or of daylight saving takes effect at once; the local zone's current offset; FILETIMEs.
#pragma once

#include "foundation/time/CalendarTime.h"
#include "win32/TimeZone.h"

struct TimeZoneState {
    win32::DWORD code = win32::TIME_ZONE_ID_UNKNOWN; // 0 unknown, 1 standard, 2 daylight
    win32::TIME_ZONE_INFORMATION info{};

    // The bias of the current kind of time beyond Bias, in minutes.
    std::int32_t ExtraBias() const noexcept;
    // Minutes to add to local time to get UTC.
    std::int32_t TotalBias() const noexcept { return info.Bias + ExtraBias(); }
    bool HasDaylightSaving() const noexcept;
};

TimeZoneState GetTimeZoneInfo();

ZoneOffset CurrentZoneOffset();

inline constexpr std::int64_t FileTimeOf1970 = 116444736000000000;

// 100-nanosecond units since 1601-01-01. `localVolume` asks for the correction of volumes that
// keep local times (FAT); Linux has none, so callers pass false, but the rule stays.
std::int64_t MicrosecondsToFileTime(Duration instant, bool localVolume);
std::int64_t MicrosecondsToFileTime(Duration instant, bool localVolume, const TimeZoneState& zone);
