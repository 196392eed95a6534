// The basic Windows data types that the stand-in's functions take and return.
#pragma once

#include <cstdint>

namespace win32 {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using HANDLE = void*;
using HMODULE = void*;
using PSID = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

} // namespace win32
