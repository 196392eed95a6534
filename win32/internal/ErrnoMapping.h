// Turns an errno value into the Win32 code that the same failure gives on Windows.
// The answer depends on the kind of operation: an existing name is 80 for a file
// that CreateFile must create, 183 for a directory or a rename target.
#pragma once

#include <cstdint>

namespace win32 {

enum class OperationFamily {
    File,      // open, read, write, delete, copy of files
    Directory, // create, remove, enumerate directories; move targets
    Process,   // spawn, wait, signal
    Library,   // dlopen and dlsym
    Socket,    // send, connect, select: the Winsock codes (100xx)
    Other,
};

std::uint32_t Win32ErrorFromErrno(int errnoValue, OperationFamily family) noexcept;

// For a failed call on `path`: ENOENT is 3 when the parent folder itself is missing,
// as Windows tells a missing path from a missing file.
std::uint32_t Win32ErrorFromErrnoForPath(int errnoValue, OperationFamily family,
                                         const char* path) noexcept;

} // namespace win32
