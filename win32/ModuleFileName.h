// GetModuleFileNameW: the path of the executable or of a loaded library.
#pragma once

#include "win32/Types.h"

#include <cstdint>

namespace win32 {

// module null: the executable; otherwise a handle from dlopen. Writes the path and a
// terminator; when the buffer is too small, the path is cut to size - 1 units, the size is
// returned and the last error is ERROR_INSUFFICIENT_BUFFER. 0 on failure.
std::uint32_t GetModuleFileNameW(HMODULE module, char16_t* fileName, std::uint32_t size) noexcept;

} // namespace win32
