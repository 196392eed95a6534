#include "win32/ThreadLocalStorage.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <pthread.h>

namespace win32 {

namespace {

BOOL Fail(DWORD code) {
    SetLastError(code);
    return 0;
}

} // namespace

DWORD TlsAlloc() {
    if (DWORD code = TakeInjectedFailure("TlsAlloc"))
        return Fail(code), TLS_OUT_OF_INDEXES;
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0)
        return Fail(ERROR_NO_MORE_ITEMS), TLS_OUT_OF_INDEXES;
    return static_cast<DWORD>(key);
}

void* TlsGetValue(DWORD index) {
    if (DWORD code = TakeInjectedFailure("TlsGetValue"))
        return Fail(code), nullptr;
    SetLastError(ERROR_SUCCESS);
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL TlsSetValue(DWORD index, void* value) {
    if (DWORD code = TakeInjectedFailure("TlsSetValue"))
        return Fail(code);
    if (pthread_setspecific(static_cast<pthread_key_t>(index), value) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return 1;
}

BOOL TlsFree(DWORD index) {
    if (DWORD code = TakeInjectedFailure("TlsFree"))
        return Fail(code);
    if (pthread_key_delete(static_cast<pthread_key_t>(index)) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return 1;
}

} // namespace win32
