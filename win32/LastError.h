// The calling thread's last error, as GetLastError/SetLastError keep it on Windows.
#pragma once

#include "win32/Types.h"

namespace win32 {

DWORD GetLastError() noexcept;
void SetLastError(DWORD code) noexcept;

} // namespace win32
