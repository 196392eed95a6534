// The masthead's FIPS requirement changing while the service runs: the service records the
// mode, restarts itself through the service manager and comes back in the required mode.
#include "system/NerioMachine.h"
#include "system/ProcessTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace system_tests {
namespace {

using testing::HasSubstr;

TEST(FipsRestartTest, AChangedRequirementRestartsTheServiceInTheRequiredMode) {
    NerioMachine machine;
    // The watch's period counts seconds, whatever its name says.
    machine.SetSetting("NerioAppEnv", "Masthead", "MastheadPollingIntervalMinutes", "1");
    machine.Install();
    machine.Start();
    const int first = machine.ServiceProcess();
    machine.WaitForApplication(1);
    ASSERT_TRUE(machine.WaitForWrapperLog(" -- OpenSSL Initialized (Non-FIPS Mode)\r\n"));
    EXPECT_EQ(machine.ReadSetting("Nerio", "Cryptography", "FipsMode"), "0");

    machine.WriteMasthead(true);
    ASSERT_TRUE(
        machine.WaitForWrapperLog(" -- [Nerio] FIPS mode has changed, restart required.\r\n"));
    // The restart is a process of the executable's own, which this process adopts and reaps.
    std::optional<ProcessEntry> restart;
    WaitUntil(
        [&] {
            for (const ProcessEntry& child : ChildrenOf(::getpid())) {
                if (child.commandLine == machine.Executable() + " -restart")
                    restart = child;
            }
            return restart.has_value() || machine.ServiceProcess() != first;
        },
        30s, 5ms);
    EXPECT_TRUE(WaitUntil([&] { return machine.ServiceProcess() != first; }, 30s));
    if (restart) {
        EXPECT_TRUE(testing_support::AdoptedProcesses::WaitForExit(restart->id, 30s));
    }

    machine.WaitForApplication(1);
    EXPECT_TRUE(machine.WaitForWrapperLog(" -- OpenSSL Initialized (FIPS Mode)\r\n"));
    EXPECT_EQ(machine.ReadSetting("Nerio", "Cryptography", "FipsMode"), "1");
    const std::string log = machine.WrapperLog();
    EXPECT_THAT(log, HasSubstr(" -- [Nerio] Creating a new process to restart Nerio service.\r\n"));
    EXPECT_THAT(log, HasSubstr(" -- Nerio received stop request\r\n"));
}

} // namespace
} // namespace system_tests
