// The agent's settings that the service's tests set: "NerioAppEnv"/<module>/"DIR".
#pragma once

#include "platform/ConfigurationKey.h"

#include <gtest/gtest.h>
#include <string>

// "Nerio" is the install directory, "ETL" and "WORK" the application's data folders.
inline void SetDirectorySetting(const char* module, const std::string& path) {
    ASSERT_TRUE(WriteConfigurationString(2, "NerioAppEnv", module, "DIR", path)) << module;
}
