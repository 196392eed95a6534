// The process environment as GetEnvironmentVariableW reads it. Names and values are UTF-16
// here and UTF-8 in the C run time's environment.
#pragma once

#include "win32/Types.h"

namespace win32 {

// The value's length in units without its terminator when it fits in `size` units with one;
// otherwise the size needed including the terminator. 0 with ERROR_ENVVAR_NOT_FOUND (203) for
// a variable that is not set; 0 without touching the last error for an empty value.
DWORD GetEnvironmentVariableW(const char16_t* name, char16_t* buffer, DWORD size);

} // namespace win32
