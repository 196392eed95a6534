#include "service/FipsWatch.h"

#include "platform/ConfigurationKey.h"
#include "platform/ConfigurationString.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>

namespace {

std::string FipsModeSetting() {
    AutoUString<UTF8> value;
    EXPECT_TRUE(ReadConfigurationString(2, "Nerio", "Cryptography", "FipsMode", value));
    return std::string(value.Text().View());
}

TEST(FipsWatch, TheModeIsRecordedAsOneOrZero) {
    testing_support::TemporarySystemRoot root;
    SetFipsModeSetting(true);
    EXPECT_EQ(FipsModeSetting(), "1");
    SetFipsModeSetting(false);
    EXPECT_EQ(FipsModeSetting(), "0");
}

TEST(FipsWatch, AModeThatCannotBeRecordedThrows) {
    testing_support::TemporarySystemRoot root;
    SetFipsModeSetting(true);
    win32::FailNextCall("RegSetValueExW", win32::ERROR_ACCESS_DENIED);
    EXPECT_THROW(SetFipsModeSetting(false), ConfigurationStringWriteError);
    win32::ClearInjectedFailures();
    EXPECT_EQ(FipsModeSetting(), "1");
}

} // namespace
