// The calling thread's identity: its id as Windows reports thread ids, and its name for
// debuggers and tools (ps, top, gdb), which the debugger thread-naming exception gives on Windows.
#pragma once

#include "win32/Types.h"

namespace win32 {

// The kernel's id of the calling thread (gettid), unique among the running threads of the
// machine, as GetCurrentThreadId is on Windows.
DWORD GetCurrentThreadId() noexcept;

// Names the calling thread. Linux keeps at most 15 bytes of a name: a longer UTF-8 name is cut at
// the last whole character that fits. Failures are ignored: the name only helps debugging.
void SetCurrentThreadDescription(const char* name) noexcept;

} // namespace win32
