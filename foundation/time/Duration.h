// The one unit of every wait, time-out, timer and period: signed microseconds. Time stamps are
// microseconds since 1970-01-01 00:00:00 UTC in the same type.
#pragma once

#include <cstdint>
#include <limits>

using Duration = std::int64_t;

inline constexpr Duration InfiniteDuration = std::numeric_limits<Duration>::max();
inline constexpr Duration MicrosecondsPerMillisecond = 1000;
inline constexpr Duration MicrosecondsPerSecond = 1'000'000;

// The one rule turning a Duration into the milliseconds of a Win32 wait: the infinite value
// waits without limit (0xFFFFFFFF), negative values do not wait, the rest is truncated and
// capped one below the infinite value.
constexpr std::uint32_t DurationToMilliseconds(Duration duration) noexcept {
    if (duration == InfiniteDuration)
        return 0xFFFFFFFF;
    const Duration milliseconds = duration / MicrosecondsPerMillisecond;
    if (milliseconds < 0)
        return 0;
    if (milliseconds >= 0xFFFFFFFF)
        return 0xFFFFFFFE;
    return static_cast<std::uint32_t>(milliseconds);
}
