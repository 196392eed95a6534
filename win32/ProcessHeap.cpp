#include "win32/ProcessHeap.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"

#include <malloc.h>

namespace win32 {

namespace {

// Its address is the heap's handle.
char processHeap;

} // namespace

HANDLE GetProcessHeap() noexcept {
    return &processHeap;
}

std::size_t HeapCompact(HANDLE heap, DWORD /*flags*/) noexcept {
    if (DWORD injected = TakeInjectedFailure("HeapCompact")) {
        SetLastError(injected);
        return 0;
    }
    if (heap != GetProcessHeap()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Every arena, each thread's too; the free pages inside them, not only those at their ends.
    ::malloc_trim(0);
    SetLastError(ERROR_SUCCESS);
    return 0;
}

} // namespace win32
