// Thread-local storage slots over pthread keys. As on Windows, a slot has no destructor: the
// program disposes of the values itself when its threads end.
#pragma once

#include "win32/Handles.h"

namespace win32 {

inline constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

DWORD TlsAlloc();
// Clears the last error on success, so a null value with a zero last error means "no value".
void* TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, void* value);
BOOL TlsFree(DWORD index);

} // namespace win32
