// Raw registry access for tests: values written and read with their exact type and bytes.
#pragma once

#include "win32/Registry.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

struct RawValue {
    std::uint32_t type = 0;
    Bytes data;
    friend bool operator==(const RawValue&, const RawValue&) = default;
};

// Text as UTF-16LE bytes, with a terminator when asked.
Bytes Utf16Data(std::u16string_view text, bool terminated = true);

// Creates the key as needed; fails the test on any error.
void WriteRawValue(win32::HKEY root, std::u16string_view key, std::u16string_view name,
                   std::uint32_t type, const Bytes& data);
// Nothing when the key or value is missing.
std::optional<RawValue> ReadRawValue(win32::HKEY root, std::u16string_view key,
                                     std::u16string_view name);
bool RegistryKeyPresent(win32::HKEY root, std::u16string_view key);

// A REG_DWORD's four bytes, little-endian.
Bytes DwordData(std::uint32_t value);

// The machine values below HKEY_LOCAL_MACHINE that `zelreg init` seeds.
inline constexpr std::u16string_view MachineGuidKey = u"SOFTWARE\\Microsoft\\Cryptography";
inline constexpr std::u16string_view InstallDateKey =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr std::u16string_view ComputerNameKey =
    u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

// All three as Windows keeps them: MachineGuid and ComputerName REG_SZ, InstallDate REG_DWORD.
void WriteMachineValues(std::u16string_view machineGuid, std::uint32_t installDate,
                        std::u16string_view computerName);

} // namespace testing_support
