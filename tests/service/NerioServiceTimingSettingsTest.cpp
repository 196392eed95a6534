#include "service/NerioServiceTimingSettings.h"

#include "platform/ConfigurationKey.h"
#include "service/ServiceSettings.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

// Each setting shortens its own wait, only when it is a number, and leaves every other one.
TEST(NerioServiceTimingSettings, EachSettingShortensItsWaitOnlyWhenItIsANumber) {
    const NerioServiceTimings defaults;
    ASSERT_EQ(defaults.supervisor.updateCheck, 60 * MicrosecondsPerSecond);
    ASSERT_EQ(defaults.downloader.inactivityTimeout, 30 * MicrosecondsPerSecond);
    const Duration updateCheck = defaults.supervisor.updateCheck;
    const Duration inactivity = defaults.downloader.inactivityTimeout;
    const struct Case {
        const char* module;
        const char* variable;
        const char* text;
        Duration expectedUpdateCheck;
        Duration expectedInactivity;
    } cases[] = {
        {"Supervisor", "UpdateCheckSeconds", "1", MicrosecondsPerSecond, inactivity},
        // A check without a pause would spin, and with Verbose on run through the log's backups.
        {"Supervisor", "UpdateCheckSeconds", "0", updateCheck, inactivity},
        {"Supervisor", "UpdateCheckSeconds", "4294967295",
         Duration(4294967295) * MicrosecondsPerSecond, inactivity},
        {"Supervisor", "UpdateCheckSeconds", "", updateCheck, inactivity},
        {"Supervisor", "UpdateCheckSeconds", "-1", updateCheck, inactivity},
        {"Supervisor", "UpdateCheckSeconds", "1.5", updateCheck, inactivity},
        {"Gather", "InactivityTimeoutSeconds", "3", updateCheck, 3 * MicrosecondsPerSecond},
        {"Gather", "InactivityTimeoutSeconds", "120", updateCheck, 120 * MicrosecondsPerSecond},
        // No time-out at all would let a stalled root server hold the downloader for ever.
        {"Gather", "InactivityTimeoutSeconds", "0", updateCheck, inactivity},
        {"Gather", "InactivityTimeoutSeconds", "x", updateCheck, inactivity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + c.text);
        testing_support::TemporarySystemRoot root;
        ASSERT_TRUE(WriteConfigurationString(2, "NerioService", c.module, c.variable, c.text));
        const NerioServiceTimings timings = ReadNerioServiceTimings();
        EXPECT_EQ(timings.supervisor.updateCheck, c.expectedUpdateCheck);
        EXPECT_EQ(timings.downloader.inactivityTimeout, c.expectedInactivity);
        EXPECT_EQ(timings.supervisor.respawnDelay, defaults.supervisor.respawnDelay);
        EXPECT_EQ(timings.downloader.initialGatherWait, defaults.downloader.initialGatherWait);
    }
}

// A value that is no valid UTF-16 text is absent: the service's own waits stay.
TEST(NerioServiceTimingSettings, ASettingThatIsNoValidUtf16KeepsTheDefault) {
    testing_support::TemporarySystemRoot root;
    const NerioServiceTimings defaults;
    const std::u16string unpaired = std::u16string(1, char16_t(0xD800)) + u"1";
    SetRawTextSetting("NerioService", "Supervisor", "UpdateCheckSeconds", unpaired);
    SetRawTextSetting("NerioService", "Gather", "InactivityTimeoutSeconds", unpaired);
    const NerioServiceTimings timings = ReadNerioServiceTimings();
    EXPECT_EQ(timings.supervisor.updateCheck, defaults.supervisor.updateCheck);
    EXPECT_EQ(timings.downloader.inactivityTimeout, defaults.downloader.inactivityTimeout);
}

// The service starts its application again 5 s after it ended, and waits up to 5 s for a killed
// one to end, whatever the settings say: the values the service runs with, not copies of its
// constants.
TEST(NerioServiceTimingSettings, TheApplicationStartsAgainFiveSecondsAfterItEnded) {
    testing_support::TemporarySystemRoot root;
    const auto expectFiveSeconds = [](const char* settings) {
        SCOPED_TRACE(settings);
        const NerioServiceTimings timings = ReadNerioServiceTimings();
        EXPECT_EQ(timings.supervisor.respawnDelay, 5 * MicrosecondsPerSecond);
        EXPECT_EQ(timings.supervisor.exitWait, 5 * MicrosecondsPerSecond);
    };
    expectFiveSeconds("no settings");
    ASSERT_TRUE(
        WriteConfigurationString(2, "NerioService", "Supervisor", "UpdateCheckSeconds", "1"));
    expectFiveSeconds("the supervisor's period shortened");
}

} // namespace
