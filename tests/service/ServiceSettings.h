// The agent's settings that the service's tests set: "NerioAppEnv"/<module>/"DIR", and any text
// setting as raw units.
#pragma once

#include "platform/ConfigurationKey.h"
#include "support/RegistryValues.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

// "Nerio" is the install directory, "ETL" and "WORK" the application's data folders.
inline void SetDirectorySetting(const char* module, const std::string& path) {
    ASSERT_TRUE(WriteConfigurationString(2, "NerioAppEnv", module, "DIR", path)) << module;
}

// A text setting stored as these exact UTF-16 units and a terminator, such as a faulty agent may
// leave: a NUL inside, or a surrogate without its pair.
inline void SetRawTextSetting(const char* application, const char* module, const char* variable,
                              std::u16string_view units) {
    ConfigurationKey key;
    ASSERT_TRUE(BuildConfigurationKey(2, application, module, variable, key));
    const std::string path(key.keyPath.View());
    testing_support::WriteRawValue(win32::HKEY_LOCAL_MACHINE,
                                   std::u16string(path.begin(), path.end()), u"value",
                                   win32::REG_SZ, testing_support::Utf16Data(units));
}
