#include "win32/internal/TimespecConversion.h"

namespace win32 {

namespace {
constexpr std::int64_t ticksPerSecond = 10'000'000;
}

FILETIME FileTimeFromTimespec(const timespec& time) noexcept {
    std::int64_t ticks =
        (static_cast<std::int64_t>(time.tv_sec) + FileTimeEpochOffsetSeconds) * ticksPerSecond +
        time.tv_nsec / 100;
    if (ticks < 0)
        ticks = 0;
    auto value = static_cast<std::uint64_t>(ticks);
    return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

timespec TimespecFromFileTime(const FILETIME& time) noexcept {
    std::uint64_t ticks = FileTimeTicks(time);
    timespec result{};
    result.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(ticks / ticksPerSecond) -
                                        FileTimeEpochOffsetSeconds);
    result.tv_nsec = static_cast<long>(ticks % ticksPerSecond) * 100;
    return result;
}

} // namespace win32
