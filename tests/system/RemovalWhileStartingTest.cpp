// "-u" and "-s" run close together, as configuration tools run them: "-u" stops the service,
// waits, and removes it; "-s" starts it in between. Whichever way they meet, no service runs
// without its record: either nothing runs and the service is gone, or the service that "-s"
// started runs, installed still (marked for deletion), "-e" stops it, and it is gone then.
#include "system/NerioMachine.h"
#include "system/ProcessTable.h"
#include "win32/ServiceStatus.h"

#include <gtest/gtest.h>

namespace system_tests {
namespace {

constexpr char missingService[] =
    "OpenService failed - The specified service does not exist as an installed service.";

TEST(RemovalWhileStartingTest, NoServiceRunsWithoutItsRecord) {
    NerioMachine machine;
    machine.Install();
    machine.Start();
    machine.WaitForApplication(1);
    const int first = machine.ServiceProcess();
    ASSERT_NE(first, 0);

    testing_support::ProgramRun start;
    const testing_support::ProgramRun removal = machine.UninstallWhile([&] {
        // "-u" looks at the status once a second: "-s" comes once the first instance stopped,
        // before "-u" looks again.
        WaitUntil([&] { return machine.QueryServiceState().state == win32::SERVICE_STOPPED; }, 30s,
                  5ms);
        start = machine.Command({"-s"});
    });
    EXPECT_EQ(removal.exitCode, 1) << removal.output;
    EXPECT_NE(removal.output.find("removed."), std::string::npos) << removal.output;

    std::vector<int> running;
    for (int process : machine.ServiceProcessesSeen()) {
        if (process != first && IsAlive(process))
            running.push_back(process);
    }
    if (start.exitCode == 1) {
        ASSERT_EQ(running.size(), 1u) << start.output;
        EXPECT_EQ(machine.ServiceProcess(), running[0]) << "the running service has no record";
        const testing_support::ProgramRun stop = machine.Command({"-e"});
        EXPECT_EQ(stop.exitCode, 1) << stop.output;
        EXPECT_NE(stop.output.find("stopped."), std::string::npos) << stop.output;
        EXPECT_TRUE(WaitUntil([&] { return !IsAlive(running[0]); }, 30s));
    } else {
        EXPECT_EQ(running, std::vector<int>{}) << start.output;
    }
    const testing_support::ProgramRun gone = machine.Command({"-e"});
    EXPECT_NE(gone.output.find(missingService), std::string::npos) << gone.output;
}

} // namespace
} // namespace system_tests
