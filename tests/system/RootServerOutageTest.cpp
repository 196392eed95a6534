// The root server going away while the service runs, and coming back.
#include "system/NerioMachine.h"

#include <gtest/gtest.h>

namespace system_tests {
namespace {

TEST(RootServerOutageTest, TheApplicationKeepsRunningAndTheNextPassAfterTheReturnWorks) {
    NerioMachine machine;
    machine.Install();
    machine.Start();
    const ApplicationAnswer running = machine.WaitForApplication(1);

    machine.StopRootServer();
    const std::string failure = "[Nerio] Failed to retrieve all sites info from Root Server: ";
    // Several passes fail while the server is away.
    EXPECT_TRUE(machine.WaitForWrapperLog(failure, 30s, 3));
    const std::optional<ApplicationAnswer> meanwhile = machine.AskApplication();
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->processId, running.processId);
    EXPECT_EQ(machine.ReadRecordedSite()->version, 1u);

    // It comes back, on its ports, with a new version.
    machine.PublishSite(2);
    machine.StartRootServer();
    const ApplicationAnswer updated = machine.WaitForApplication(2);
    EXPECT_NE(updated.processId, running.processId);
    EXPECT_EQ(machine.ReadRecordedSite()->version, 2u);
}

} // namespace
} // namespace system_tests
