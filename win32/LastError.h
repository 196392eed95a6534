// The calling thread's last error, as GetLastError/SetLastError keep it on Windows.
#pragma once

#include <cstdint>

namespace win32 {

using DWORD = std::uint32_t;

DWORD GetLastError() noexcept;
void SetLastError(DWORD code) noexcept;

} // namespace win32
