#include "platform/EnvironmentVariable.h"

#include "foundation/core/Transcoding.h"
#include "foundation/core/WindowsError.h"
#include "win32/Environment.h"
#include "win32/LastError.h"

#include <string>

AutoUString<UTF8> GetEnvironmentVariableUTF8(TextRange name) {
    AutoUString<UTF16> wideName = U16CStringFromU8(name);
    char16_t probe[1] = {};
    win32::SetLastError(0);
    win32::DWORD needed = win32::GetEnvironmentVariableW(wideName.Begin(), probe, 1);
    if (needed == 0) {
        if (win32::DWORD code = win32::GetLastError())
            throw Windows::Error(code);
        return AutoUString<UTF8>();
    }
    std::u16string buffer(needed, u'\0');
    win32::DWORD length = win32::GetEnvironmentVariableW(wideName.Begin(), buffer.data(), needed);
    if (length == 0) {
        if (win32::DWORD code = win32::GetLastError())
            throw Windows::Error(code);
    }
    if (length >= needed)
        throw Windows::GetEnvironmentVariableBufferTooSmall();
    return U8FromU16(U16TextRange(buffer.data(), buffer.data() + length));
}
