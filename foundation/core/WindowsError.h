// Win32 failures as exceptions: Windows::Error carries the code and reads
// "Windows Error 0x{err}: {msg}". Win32 calls report failure through the Throw... functions.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"
#include "win32/Types.h"

#include <map>
#include <string>

namespace Windows {

class Error : public DebuggableException {
public:
    // A null module means the system's messages.
    explicit Error(win32::DWORD code, win32::HMODULE module = nullptr) noexcept
        : code_(code), module_(module) {}
    Error(const Error& other) noexcept
        : DebuggableException(other), code_(other.code_), module_(other.module_) {}
    Error& operator=(const Error& other) noexcept;

    win32::DWORD Code() const noexcept { return code_; }
    win32::HMODULE Module() const noexcept { return module_; }
    bool operator==(const Error& other) const noexcept {
        return code_ == other.code_ && module_ == other.module_;
    }

    // Made on first use; the type name if that fails.
    TextRange MessageText() const noexcept override;
    const char* what() const noexcept override;

private:
    win32::DWORD code_;
    win32::HMODULE module_;
    mutable AutoUString<UTF8> message_;
    mutable std::string what_;
};

} // namespace Windows

// The system's text for a code without surrounding white space, or "unknown error 0x" and the
// code in hexadecimal. A module has no message table here, so a code is described by the
// system's messages, where Windows looks when the module has no text for it.
AutoUString<UTF8> FormatWindowsMessage(win32::DWORD code, win32::HMODULE module = nullptr);
// "Windows Error 0x{e}: {s}".
AutoUString<UTF8> DescribeWindowsError(win32::DWORD code);

// Functions that throw a more specific class for a code. Nothing registers one yet; it is read
// without a lock, so entries must be added before any thread throws.
using WindowsErrorThrower = void (*)(win32::DWORD code);
std::map<win32::DWORD, WindowsErrorThrower>& WindowsErrorThrowers();

// Throws the code's specific class when one is registered, otherwise `error`.
[[noreturn]] void ThrowWindowsError(const Windows::Error& error);
void ThrowWindowsErrorIfNonZero(win32::DWORD code, win32::HMODULE module = nullptr);
// A last error of 0 is not reported: the caller goes on.
void ThrowLastError(win32::HMODULE module = nullptr);
void ThrowLastErrorIfFailed(win32::BOOL result, win32::HMODULE module = nullptr);
