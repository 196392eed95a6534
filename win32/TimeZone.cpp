#include "win32/TimeZone.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <cerrno>
#include <mutex>

namespace win32 {

namespace {

// tzset, localtime_r and mktime share the C library's zone state.
std::mutex& ZoneLock() {
    static std::mutex lock;
    return lock;
}

struct Sample {
    std::time_t at;
    bool daylight;
    long offset; // seconds east of UTC
    const char* name;
};

Sample Read(std::time_t at) {
    std::tm parts{};
    localtime_r(&at, &parts);
    return {at, parts.tm_isdst > 0, parts.tm_gmtoff, parts.tm_zone};
}

// The first instant of `after`'s kind, given a `before` of the other kind.
Sample FindSwitch(Sample before, Sample after) {
    while (after.at - before.at > 1) {
        Sample middle = Read(before.at + (after.at - before.at) / 2);
        (middle.daylight == before.daylight ? before : after) = middle;
    }
    return after;
}

constexpr std::time_t kStep = 15 * 86400;
constexpr int kStepsPerYear = 25;

// The nearest switch into the other kind, searching from `now` in direction `step`.
bool FindSwitchFrom(const Sample& now, std::time_t step, Sample& into, Sample& left) {
    Sample previous = now;
    for (int i = 1; i <= kStepsPerYear; ++i) {
        Sample next = Read(now.at + i * step);
        if (next.daylight != previous.daylight) {
            Sample later = step > 0 ? next : previous;
            Sample earlier = step > 0 ? previous : next;
            into = FindSwitch(earlier, later);
            left = earlier;
            return true;
        }
        previous = next;
    }
    return false;
}

void CopyName(char16_t (&target)[32], const char* name) {
    std::size_t i = 0;
    for (; name != nullptr && name[i] != '\0' && i + 1 < 32; ++i)
        target[i] = static_cast<unsigned char>(name[i]);
    target[i] = u'\0';
}

// The local time of the kind being left at the moment of the switch.
SYSTEMTIME SwitchDate(const Sample& into, const Sample& left) {
    const std::time_t local = into.at + left.offset;
    std::tm parts{};
    gmtime_r(&local, &parts);
    return ToSystemTime(parts, 0);
}

std::int32_t Minutes(long seconds) {
    return static_cast<std::int32_t>(seconds / 60);
}

} // namespace

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info) {
    if (DWORD code = TakeInjectedFailure("GetTimeZoneInformation")) {
        SetLastError(code);
        return TIME_ZONE_ID_INVALID;
    }
    std::lock_guard guard(ZoneLock());
    tzset();
    const Sample now = Read(std::time(nullptr));
    *info = TIME_ZONE_INFORMATION{};

    // The switch that began the current kind (looking back) and the next one out of it.
    Sample intoCurrent{}, beforeCurrent{}, intoOther{}, beforeOther{};
    const bool switches = FindSwitchFrom(now, -kStep, intoCurrent, beforeCurrent) &&
                          FindSwitchFrom(now, kStep, intoOther, beforeOther);
    if (!switches) {
        info->Bias = -Minutes(now.offset);
        CopyName(info->StandardName, now.name);
        CopyName(info->DaylightName, now.name);
        return TIME_ZONE_ID_UNKNOWN;
    }
    const Sample& standard = now.daylight ? intoOther : now;
    const Sample& daylight = now.daylight ? now : intoOther;
    info->Bias = -Minutes(standard.offset);
    info->DaylightBias = -Minutes(daylight.offset) - info->Bias;
    CopyName(info->StandardName, standard.name);
    CopyName(info->DaylightName, daylight.name);
    const SYSTEMTIME current = SwitchDate(intoCurrent, beforeCurrent);
    const SYSTEMTIME other = SwitchDate(intoOther, beforeOther);
    info->DaylightDate = now.daylight ? current : other;
    info->StandardDate = now.daylight ? other : current;
    return now.daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

int gmtime_s(std::tm* result, const std::int64_t* seconds) {
    const std::time_t value = static_cast<std::time_t>(*seconds);
    if (gmtime_r(&value, result) == nullptr)
        return EINVAL;
    return 0;
}

std::int64_t _mktime64(std::tm* parts) {
    std::lock_guard guard(ZoneLock());
    tzset();
    return std::mktime(parts);
}

} // namespace win32
