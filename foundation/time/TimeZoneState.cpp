#include "foundation/time/TimeZoneState.h"

#include "foundation/core/WindowsError.h"
#include "foundation/threads/Locks.h"

namespace {

constexpr std::int64_t kMicrosecondsPerMinute = 60 * MicrosecondsPerSecond;

struct ZoneRecord {
    CriticalSection lock;
    TimeZoneState last;
};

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
        return instant * 10 + FileTimeOf1970;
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
    return instant * 10 + FileTimeOf1970;
}
