// Kernel-object handles (events, threads and open files of FileApi.h) with the Windows wait
// semantics: a handle is signalled or not, WaitForSingleObject/WaitForMultipleObjects block until
// it is or a time-out passes, CloseHandle releases it. Handles are numbers looked up in a table, so
// a closed or made-up handle fails with ERROR_INVALID_HANDLE instead of touching freed memory.
#pragma once

#include "win32/LastError.h"
#include "win32/Types.h"

#include <cstdint>

namespace win32 {

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Stand-in of CreateEventW. Named events are not supported (ERROR_INVALID_PARAMETER).
HANDLE CreateEventW(void* securityAttributes, BOOL manualReset, BOOL initialState,
                    const char16_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

BOOL CloseHandle(HANDLE object);

} // namespace win32
