// A fresh machine to a running application, a new site version redeployed, a clean stop and
// removal, all through the executable's own switches.
#include "system/FileContents.h"
#include "system/NerioMachine.h"
#include "system/ProcessTable.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace system_tests {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(InstallAndRunTest, FreshInstallRunsTheSiteAndRedeploysItsNextVersion) {
    NerioMachine machine;

    EXPECT_THAT(machine.Install().output, HasSubstr("ZEL Nerio Service installed.\n"));
    EXPECT_THAT(machine.Start().output, HasSubstr("ZEL Nerio Service started.\n"));

    const ApplicationAnswer first = machine.WaitForApplication(1);
    // The application is the service's child, in the folder deployed from the site's archive,
    // run by the deployed runtime with its configuration in its environment.
    const int service = machine.ServiceProcess();
    ASSERT_NE(service, 0);
    EXPECT_EQ(FindProcess(first.processId)->parent, service);
    EXPECT_EQ(DifferingFiles(machine.DeployedFolder(), machine.ApplicationSource(1)),
              std::vector<std::string>{});
    struct stat runtime {};
    ASSERT_EQ(::stat((machine.InstallFolder() + "/Nerio/node.exe").c_str(), &runtime), 0);
    EXPECT_NE(runtime.st_mode & S_IXUSR, 0u);
    EXPECT_THAT(first.body, HasSubstr(R"("NODE_ENV":"production")"));
    EXPECT_THAT(first.body,
                HasSubstr(R"("PLATFORM_PORT":")" + std::to_string(machine.FilePort() + 4) + "\""));
    EXPECT_THAT(first.body,
                HasSubstr(R"("present":{"AUTH_KEY":true,"AUTH_CERT":true,"APP_CA":true})"));

    const std::optional<RecordedSite> recorded = machine.ReadRecordedSite();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->id, NerioCommonSiteId);
    EXPECT_EQ(recorded->name, NerioCommonSiteName);
    EXPECT_EQ(recorded->version, 1u);
    EXPECT_EQ(machine.ReadSetting("Nerio", "Cryptography", "FipsMode"), "0");
    // The log manager hands lines to the files once a second.
    ASSERT_TRUE(machine.WaitForWrapperLog(" -- [Nerio] process started\r\n"));
    const std::string wrapperLog = machine.WrapperLog();
    EXPECT_THAT(wrapperLog, HasSubstr(" -- Nerio service version 9.5.12.68 starting"));
    EXPECT_THAT(wrapperLog, HasSubstr(" -- OpenSSL Initialized (Non-FIPS Mode)"));
    EXPECT_THAT(wrapperLog,
                HasSubstr(" -- [Nerio] Found updated Nerio Common site Nerio Common v1 available "
                          "for download"));
    EXPECT_TRUE(machine.WaitForApplicationLog("demo-app: pid " + std::to_string(first.processId) +
                                              " starting in " + machine.DeployedFolder() + "\r\n"))
        << machine.ApplicationLog();
    EXPECT_THAT(machine.EventLog(), HasSubstr("ZELNerio 0x40000000 S-1-5-18 Service installed"));

    machine.PublishSite(2);
    const ApplicationAnswer second = machine.WaitForApplication(2);
    EXPECT_NE(second.processId, first.processId);
    // The old process has let go of the port, but it may not have been reaped yet.
    EXPECT_TRUE(WaitUntil([&] { return !FindProcess(first.processId); }, 10s))
        << "the first application, " << first.processId << ", is still listed";
    EXPECT_EQ(DifferingFiles(machine.DeployedFolder(), machine.ApplicationSource(2)),
              std::vector<std::string>{});
    ASSERT_TRUE(machine.ReadRecordedSite());
    EXPECT_EQ(machine.ReadRecordedSite()->version, 2u);
    EXPECT_EQ(machine.ServiceProcess(), service);

    // The stop returns once the service's process has ended.
    EXPECT_THAT(machine.Stop().output, HasSubstr("ZEL Nerio Service stopped.\n"));
    // Neither the application nor anything else of the service is left running: this process
    // adopts what a service leaves behind, so it would be listed here.
    EXPECT_EQ(machine.LeftoverProcesses(), std::vector<int>{});
    EXPECT_FALSE(machine.AskApplication());
    EXPECT_EQ(machine.ServiceProcess(), 0);
    EXPECT_THAT(machine.WrapperLog(), HasSubstr(" -- Nerio received stop request"));

    EXPECT_THAT(machine.Uninstall().output, HasSubstr("ZEL Nerio Service removed.\n"));
    EXPECT_EQ(machine.Command({"-s"}).exitCode, 0);
}

} // namespace
} // namespace system_tests
