// Where the system's paths become Linux paths. The code above the stand-in speaks the system's
// own paths, in which '\' and '/' both separate; every call of the stand-in that takes a path
// turns it with `NativePath`, and nothing else does. What follows from it is kept here too:
// a Linux name holding a '\' cannot be spelled in such a path (the '\' would separate), so the
// directory search never reports one.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The Linux path of one of the system's paths, also for libraries that open files themselves
// (SQLite, libuv).
std::string NativePath(std::string_view path);

// Whether a name in a Linux directory can be spelled in one of the system's paths.
bool IsSpellableName(std::string_view name) noexcept;

} // namespace win32
