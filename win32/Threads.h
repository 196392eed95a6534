// Threads on pthreads behind the C run time's _beginthreadex: the result is a waitable handle
// that becomes signalled when the thread procedure has returned.
#pragma once

#include "win32/Handles.h"

#include <cstdint>

namespace win32 {

using ThreadStartRoutine = unsigned (*)(void*);

// Returns the thread's handle, or 0 with errno (and the last error) set when no thread could be
// started. Only the default stack size, no security attributes and no flags are supported.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, ThreadStartRoutine start,
                              void* argument, unsigned flags, unsigned* threadId);

// The exit code of a thread whose handle is signalled; STILL_ACTIVE while it runs.
inline constexpr DWORD STILL_ACTIVE = 259;
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

} // namespace win32
