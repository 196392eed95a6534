// Crash reports in place of MiniDumpWriteDump's minidumps, which cannot be made here: a text
// report of this process at an exception, for the people who look into a failure afterwards:
//
//   process, executable, thread, time and the dump type asked for;
//   the exception's type and, for a std::exception, its text;
//   the stack of its throw, one frame a line: the address, the module with the offset that
//     addr2line takes, and the function when the module exports it;
//   the memory map (/proc/self/maps).
#pragma once

#include "win32/ThrownException.h"
#include "win32/Types.h"

namespace win32 {

inline constexpr DWORD MiniDumpNormal = 0x00000000;

struct MINIDUMP_EXCEPTION_INFORMATION {
    DWORD ThreadId;
    const ThrownException* ExceptionPointers;
    BOOL ClientPointers;
};

// Writes the report of the current process into `file` (a handle of FileApi.h opened for
// writing); the dump type is recorded, not interpreted. FALSE with the write's error. Never
// throws.
BOOL MiniDumpWriteDump(HANDLE file, DWORD dumpType,
                       const MINIDUMP_EXCEPTION_INFORMATION* exception) noexcept;

} // namespace win32
