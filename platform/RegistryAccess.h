// The small registry functions the settings, the masthead location and the machine-bound
// encryptor use. Key paths and value names come in as UTF-8 and reach the registry as UTF-16
// made by the strict conversion; REG_SZ data are UTF-16 and come back as UTF-8.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"
#include "foundation/core/WindowsError.h"
#include "platform/RegistryKey.h"
#include "win32/FileTime.h"
#include "win32/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Windows {

// A failure to read a registry value, which names the value it concerns after its own text:
// "... (the registry value \"StoragePath\" of \"HKEY_LOCAL_MACHINE\\...\")". Made without one,
// its text is its own alone.
class RegistryValueFailure : public DebuggableException {
public:
    RegistryValueFailure() = default;
    explicit RegistryValueFailure(std::string subject) : subject_(std::move(subject)) {}

    TextRange MessageText() const noexcept override;
    const char* what() const noexcept override;

private:
    std::string subject_; // as RegistryValueSubject writes it, or empty
    mutable std::string message_;
    mutable std::string what_;
};

class RegistryValueIsEmpty : public RegistryValueFailure {
    using RegistryValueFailure::RegistryValueFailure;
};
class WrongRegistryType : public RegistryValueFailure {
    using RegistryValueFailure::RegistryValueFailure;
};

// A Win32 failure to open a registry key or read a value: "Windows Error 0x{err}: {msg}" and the
// value it concerns, as RegistryValueFailure names it.
class RegistryError : public Error {
public:
    RegistryError(win32::DWORD code, std::string subject)
        : Error(code), subject_(std::move(subject)) {}

    TextRange MessageText() const noexcept override;
    const char* what() const noexcept override;

private:
    std::string subject_;
    mutable std::string message_;
    mutable std::string what_;
};

} // namespace Windows

// "the registry value \"<name>\" of \"<root>\\<key>\"": what a message names for a value.
std::string RegistryValueSubject(win32::HKEY root, TextRange key, TextRange name);

struct RegistrySubKeyInfo {
    AutoUString<UTF16> name;
    AutoUString<UTF16> keyClass;
    win32::FILETIME lastWriteTime;
};

// Never throw for registry errors: a missing key or value, another type or a failed query give
// nothing (or false).
// The text of a REG_SZ value of an open key, up to its first NUL. A text that is not valid UTF-16
// (an unpaired surrogate) cannot be read and gives nothing too, and a line at "critical" names
// the setting by `keyPath` (the key's path) and `name`, once until it reads well again.
std::optional<AutoUString<UTF8>> ReadRegistrySzValue(win32::HKEY key, TextRange name,
                                                     TextRange keyPath);
// Such a line told while no log takes "critical" (the settings of the log itself are read
// before it exists) is held, a few at most, until this writes it.
void LogUnreadableSettingsHeldBeforeTheLog();
std::optional<AutoUString<UTF8>> ReadRegistrySzSetting(win32::HKEY root, TextRange key,
                                                       TextRange name);
std::optional<std::uint32_t> ReadRegistryDwordSetting(win32::HKEY root, TextRange key,
                                                      TextRange name);
// Creates the key when needed and writes a REG_SZ with its terminator; no flush.
bool WriteRegistrySzSetting(win32::HKEY root, TextRange key, TextRange name, TextRange text);
bool EnsureRegistryKey(win32::HKEY root, TextRange key);
bool RegistryKeyExists(win32::HKEY root, TextRange key, win32::REGSAM access);

// Throws Windows::Error for open and query errors, then Windows::RegistryValueIsEmpty for a
// value of size 0 and Windows::WrongRegistryType for a type other than REG_SZ; each names the
// value in its text (Windows::RegistryError, Windows::RegistryValueFailure).
AutoUString<UTF8> ReadRegistryStringValue(win32::HKEY root, TextRange key, TextRange name);

// These answer the Win32 code of the failing call.
std::uint32_t ReadRegistryString(win32::HKEY key, TextRange name, AutoUString<UTF16>& text);
std::uint32_t TryOpenRegistryKey(win32::HKEY root, TextRange key, RegistryKey& holder,
                                 win32::REGSAM access);
std::uint32_t CreateRegistryKey(win32::HKEY root, TextRange key, RegistryKey& holder,
                                std::uint32_t options, win32::REGSAM access,
                                const win32::SECURITY_ATTRIBUTES* security);
std::uint32_t TryEnumerateRegistrySubKey(win32::HKEY key, std::uint32_t index,
                                         RegistrySubKeyInfo& info);
// Every sub key's name, in enumeration order, from one listing of the key: a walk over them
// neither skips nor repeats a key when others are added or removed meanwhile.
std::uint32_t TryListRegistrySubKeyNames(win32::HKEY key, std::vector<AutoUString<UTF16>>& names);

// These throw Windows::Error.
RegistryKey OpenRegistryKey(win32::HKEY root, TextRange key, win32::REGSAM access);
// (type, size) of the value; `buffer` may be null to ask for the size only.
std::pair<std::uint32_t, std::uint32_t>
QueryRegistryValue(win32::HKEY key, TextRange name, std::uint8_t* buffer, std::uint32_t size);
// False at the end of the sub keys.
bool EnumerateRegistrySubKey(win32::HKEY key, std::uint32_t index, RegistrySubKeyInfo& info);
