#include "service/NerioServiceTimingSettings.h"

#include "platform/ConfigurationKey.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

TEST(NerioServiceTimingSettings, TheSettingShortensTheSupervisorsLookOnlyWhenItIsANumber) {
    testing_support::TemporarySystemRoot root;
    const NerioServiceTimings defaults;
    EXPECT_EQ(ReadNerioServiceTimings().supervisor.updateCheck, 60 * MicrosecondsPerSecond);
    const struct Case {
        const char* text;
        Duration expected;
    } cases[] = {
        {"1", MicrosecondsPerSecond},
        {"0", 0},
        {"4294967295", Duration(4294967295) * MicrosecondsPerSecond},
        {"", defaults.supervisor.updateCheck},
        {"-1", defaults.supervisor.updateCheck},
        {"1.5", defaults.supervisor.updateCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(WriteConfigurationString(2, "NerioService", "Supervisor", "UpdateCheckSeconds",
                                             c.text));
        const NerioServiceTimings timings = ReadNerioServiceTimings();
        EXPECT_EQ(timings.supervisor.updateCheck, c.expected);
        EXPECT_EQ(timings.supervisor.respawnDelay, defaults.supervisor.respawnDelay);
        EXPECT_EQ(timings.downloader.initialGatherWait, defaults.downloader.initialGatherWait);
    }
}

} // namespace
