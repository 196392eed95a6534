// FILETIME: 100-nanosecond intervals since 1601-01-01 UTC, split in two 32-bit halves.
#pragma once

#include <cstdint>

namespace win32 {

struct FILETIME {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr std::int64_t FileTimeEpochOffsetSeconds = 11644473600;

inline std::uint64_t FileTimeTicks(const FILETIME& time) noexcept {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

} // namespace win32
