#include "support/RegistryValues.h"

#include "win32/ErrorCodes.h"

#include <gtest/gtest.h>

namespace testing_support {

Bytes Utf16Data(std::u16string_view text, bool terminated) {
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (terminated)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

void WriteRawValue(win32::HKEY root, std::u16string_view key, std::u16string_view name,
                   std::uint32_t type, const Bytes& data) {
    win32::HKEY opened = nullptr;
    ASSERT_EQ(win32::RegCreateKeyExW(root, key, 0, nullptr, 0, win32::KEY_ALL_ACCESS, nullptr,
                                     &opened, nullptr),
              win32::ERROR_SUCCESS);
    EXPECT_EQ(win32::RegSetValueExW(opened, name, 0, type, data.data(),
                                    static_cast<std::uint32_t>(data.size())),
              win32::ERROR_SUCCESS);
    win32::RegCloseKey(opened);
}

std::optional<RawValue> ReadRawValue(win32::HKEY root, std::u16string_view key,
                                     std::u16string_view name) {
    win32::HKEY opened = nullptr;
    if (win32::RegOpenKeyExW(root, key, 0, win32::KEY_READ, &opened) != win32::ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    std::uint32_t size = 0;
    std::optional<RawValue> result;
    if (win32::RegQueryValueExW(opened, name, nullptr, &value.type, nullptr, &size) ==
        win32::ERROR_SUCCESS) {
        value.data.resize(size);
        if (win32::RegQueryValueExW(opened, name, nullptr, &value.type, value.data.data(), &size) ==
            win32::ERROR_SUCCESS)
            result = value;
    }
    win32::RegCloseKey(opened);
    return result;
}

bool RegistryKeyPresent(win32::HKEY root, std::u16string_view key) {
    win32::HKEY opened = nullptr;
    if (win32::RegOpenKeyExW(root, key, 0, win32::KEY_READ, &opened) != win32::ERROR_SUCCESS)
        return false;
    win32::RegCloseKey(opened);
    return true;
}

Bytes DwordData(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

void WriteMachineValues(std::u16string_view machineGuid, std::uint32_t installDate,
                        std::u16string_view computerName) {
    using win32::HKEY_LOCAL_MACHINE;
    WriteRawValue(HKEY_LOCAL_MACHINE, MachineGuidKey, u"MachineGuid", win32::REG_SZ,
                  Utf16Data(machineGuid));
    WriteRawValue(HKEY_LOCAL_MACHINE, InstallDateKey, u"InstallDate", win32::REG_DWORD,
                  DwordData(installDate));
    WriteRawValue(HKEY_LOCAL_MACHINE, ComputerNameKey, u"ComputerName", win32::REG_SZ,
                  Utf16Data(computerName));
}

} // namespace testing_support
