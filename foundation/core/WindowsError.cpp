#include "foundation/core/WindowsError.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/core/TextUtilities.h"
#include "win32/LastError.h"
#include "win32/SystemMessages.h"

#include <charconv>

namespace {

// A code in lower-case hexadecimal without leading zeros.
struct HexCode {
    char digits[8];
    std::size_t length;
    TextRange Text() const noexcept { return {digits, digits + length}; }
};

HexCode LowerHex(win32::DWORD code) noexcept {
    HexCode hex;
    hex.length = static_cast<std::size_t>(
        std::to_chars(hex.digits, hex.digits + sizeof hex.digits, code, 16).ptr - hex.digits);
    return hex;
}

AutoUString<UTF8> DescribeCode(win32::DWORD code, win32::HMODULE module) {
    return ExpandTemplate2("Windows Error 0x{err}: {msg}", LowerHex(code).Text(),
                           FormatWindowsMessage(code, module));
}

} // namespace

namespace Windows {

Error& Error::operator=(const Error& other) noexcept {
    code_ = other.code_;
    module_ = other.module_;
    message_.Clear();
    what_.clear();
    return *this;
}

TextRange Error::MessageText() const noexcept {
    try {
        if (message_.IsEmpty())
            message_ = DescribeCode(code_, module_);
        return message_.Text();
    } catch (...) {
        return TypeNameText(typeid(*this));
    }
}

const char* Error::what() const noexcept {
    return CachedAnsiWhat(what_);
}

} // namespace Windows

AutoUString<UTF8> FormatWindowsMessage(win32::DWORD code, win32::HMODULE module) {
    // A module has no message table here; as with FORMAT_MESSAGE_FROM_SYSTEM beside
    // FORMAT_MESSAGE_FROM_HMODULE, the system's messages answer for it.
    static_cast<void>(module);
    if (auto text = win32::SystemMessageText(code))
        return AutoUString<UTF8>(TrimWhiteSpace(*text));
    return ConcatenateText("unknown error 0x", LowerHex(code).Text());
}

AutoUString<UTF8> DescribeWindowsError(win32::DWORD code) {
    return DescribeCode(code, nullptr);
}

std::map<win32::DWORD, WindowsErrorThrower>& WindowsErrorThrowers() {
    static std::map<win32::DWORD, WindowsErrorThrower> throwers;
    return throwers;
}

void ThrowWindowsError(const Windows::Error& error) {
    const auto& throwers = WindowsErrorThrowers();
    if (auto found = throwers.find(error.Code()); found != throwers.end())
        found->second(error.Code());
    throw error;
}

void ThrowWindowsErrorIfNonZero(win32::DWORD code, win32::HMODULE module) {
    if (code != 0)
        ThrowWindowsError(Windows::Error(code, module));
}

void ThrowLastError(win32::HMODULE module) {
    ThrowWindowsErrorIfNonZero(win32::GetLastError(), module);
}

void ThrowLastErrorIfFailed(win32::BOOL result, win32::HMODULE module) {
    if (result == 0)
        ThrowLastError(module);
}
