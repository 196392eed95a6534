#include "foundation/time/TimeZoneState.h"

#include "foundation/core/WindowsError.h"
#include "foundation/threads/Locks.h"

#include <limits>

namespace {

constexpr std::int64_t kMicrosecondsPerMinute = 60 * MicrosecondsPerSecond;

struct ZoneRecord {
    CriticalSection lock;
    TimeZoneState last;
};

// 100-nanosecond units since 1601; an instant beyond their reach stops at its end of the range
// (the past end is a time before 1601, which setting a file time refuses).
std::int64_t FileTimeOfInstant(Duration instant) noexcept {
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(instant, 10, &ticks) ||
        __builtin_add_overflow(ticks, FileTimeOf1970, &ticks))
        return instant < 0 ? std::numeric_limits<std::int64_t>::min()
                           : std::numeric_limits<std::int64_t>::max();
    return ticks;
}

ZoneRecord& Zone() {
    static ZoneRecord record;
    return record;
}

} // namespace

std::int32_t TimeZoneState::ExtraBias() const noexcept {
    if (code == win32::TIME_ZONE_ID_DAYLIGHT && info.DaylightDate.wMonth != 0 &&
        info.DaylightBias != 0)
        return info.DaylightBias;
    if (code == win32::TIME_ZONE_ID_STANDARD && info.StandardDate.wMonth != 0 &&
        info.StandardBias != 0)
        return info.StandardBias;
    return 0;
}

bool TimeZoneState::HasDaylightSaving() const noexcept {
    return code != win32::TIME_ZONE_ID_UNKNOWN && info.DaylightDate.wMonth != 0 &&
           info.DaylightBias != 0;
}

TimeZoneState GetTimeZoneInfo() {
    ZoneRecord& zone = Zone();
    CriticalSectionLock lock = LockCriticalSection(zone.lock);
    const win32::DWORD code = win32::GetTimeZoneInformation(&zone.last.info);
    if (code == win32::TIME_ZONE_ID_INVALID)
        ThrowLastError();
    zone.last.code = code;
    return zone.last;
}

ZoneOffset CurrentZoneOffset() {
    return ZoneOffset::FromSeconds(-60 * GetTimeZoneInfo().TotalBias());
}

std::int64_t MicrosecondsToFileTime(Duration instant, bool localVolume) {
    if (!localVolume)
        return FileTimeOfInstant(instant);
    return MicrosecondsToFileTime(instant, localVolume, GetTimeZoneInfo());
}

std::int64_t MicrosecondsToFileTime(Duration instant, bool localVolume, const TimeZoneState& zone) {
    const std::int64_t seconds = instant / MicrosecondsPerSecond;
    if (localVolume && instant >= 0 && seconds <= 2147483647) {
        std::tm parts{};
        if (win32::gmtime_s(&parts, &seconds) == 0) {
            parts.tm_isdst = -1;
            if (win32::_mktime64(&parts) != -1 && parts.tm_isdst > 0 && zone.HasDaylightSaving())
                instant -= zone.info.DaylightBias * kMicrosecondsPerMinute;
        }
        instant += zone.ExtraBias() * kMicrosecondsPerMinute;
    }
    return FileTimeOfInstant(instant);
}
