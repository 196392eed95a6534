// Loading shared libraries as LoadLibrary/GetProcAddress/FreeLibrary do, over dlopen/dlsym.
#pragma once

#include "win32/Types.h"

namespace win32 {

using HMODULE = void*;
using FARPROC = void (*)();

// The file-name suffix of a loadable library here, where Windows has ".dll".
inline constexpr char LibrarySuffix[] = ".so";

// Loads a library (RTLD_NOW, local symbols) by one of the system's paths. A bare file name is
// looked for as Windows does: first in the directory of the executable, then where the system
// loader searches. Fails with ERROR_MOD_NOT_FOUND (or an injected code) and null.
HMODULE LoadLibraryA(const char* fileName) noexcept;

// The address of an exported name, searched in the library and the libraries it depends on;
// null with ERROR_PROC_NOT_FOUND when there is none.
FARPROC GetProcAddress(HMODULE module, const char* name) noexcept;

BOOL FreeLibrary(HMODULE module) noexcept;

// The process environment as the C run time keeps it: "NAME=value" entries, null-terminated.
const char* const* GetEnvironmentEntries() noexcept;

} // namespace win32
