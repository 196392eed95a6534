#include "win32/LastError.h"

namespace win32 {

namespace {
thread_local DWORD lastError = 0;
}

DWORD GetLastError() noexcept {
    return lastError;
}
void SetLastError(DWORD code) noexcept {
    lastError = code;
}

} // namespace win32
