#include "win32/Environment.h"

#include "win32/CodePages.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/Wtf8.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace win32 {

DWORD GetEnvironmentVariableW(const char16_t* name, char16_t* buffer, DWORD size) {
    if (DWORD injected = TakeInjectedFailure("GetEnvironmentVariableW")) {
        SetLastError(injected);
        return 0;
    }
    const char* value = name ? std::getenv(Wtf8FromUtf16(name).c_str()) : nullptr;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    int length = static_cast<int>(std::strlen(value));
    std::u16string wide;
    if (length > 0) {
        wide.resize(static_cast<std::size_t>(length));
        int units = MultiByteToWideChar(CP_UTF8, 0, value, length, wide.data(), length);
        if (units == 0)
            return 0;
        wide.resize(static_cast<std::size_t>(units));
    }
    if (!buffer || wide.size() >= size)
        return static_cast<DWORD>(wide.size() + 1);
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = u'\0';
    return static_cast<DWORD>(wide.size());
}

} // namespace win32
