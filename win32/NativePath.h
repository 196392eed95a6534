// Where the system's paths become Linux paths. The code above the stand-in speaks the system's
// own paths, in which '\' and '/' both separate; every call of the stand-in that takes a path
// turns it with `NativePath`, and nothing else does. What follows from it is kept here too:
// a Linux name holding a '\' cannot be spelled in such a path (the '\' would separate), so the
// directory search, which hands out paths, never reports one; walks that reach entries from
// their folders' handles do, and write such a name into a message in the one escaped form below.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// The Linux path of one of the system's paths, also for libraries that open files themselves
// (SQLite, libuv).
std::string NativePath(std::string_view path);

// Whether a name in a Linux directory can be spelled in one of the system's paths.
bool IsSpellableName(std::string_view name) noexcept;

// A name in a Linux directory as a message writes it inside one of the system's paths: a
// spellable name as it is; in any other, each '%' as "%25" and each '\' as "%5C", so that the
// location reads as the folders it names and the name can be told back ("sessions\abc" is
// written "sessions%5Cabc", "50%\x" "50%25%5Cx").
std::string NameForMessage(std::string_view name);

} // namespace win32
