// The service killed (SIGKILL, as a crash or a power cut would end it) in the middle of its
// work: after the next start the application runs the version the database records, from
// complete files only.
#include "system/FileContents.h"
#include "system/NerioMachine.h"
#include "system/ProcessTable.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace system_tests {
namespace {

// After a new start: the application that answers is the new service's child and runs the
// recorded version, deployed whole from the mirror of that version.
void ExpectRecordedVersionRuns(NerioMachine& machine, std::uint32_t version) {
    const std::optional<RecordedSite> recorded = machine.ReadRecordedSite();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->version, version);
    const ApplicationAnswer answer = machine.WaitForApplication(version);
    const std::optional<ProcessEntry> application = FindProcess(answer.processId);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->parent, machine.ServiceProcess());
    EXPECT_EQ(DifferingFiles(machine.DeployedFolder(), machine.ApplicationSource(version)),
              std::vector<std::string>{});
    EXPECT_TRUE(SameBytes(machine.MirrorSiteFolder() + "/service-app.zelarchive",
                          machine.SiteArchive(version)));
    EXPECT_TRUE(SameBytes(machine.InstallFolder() + "/Nerio/node.exe",
                          std::filesystem::canonical(ZEL_NODE_PATH).string()));
}

TEST(KilledServiceTest, KilledDuringADownloadTheNextStartRunsTheRecordedSite) {
    NerioMachine machine;
    machine.Install();
    machine.Start();
    const ApplicationAnswer first = machine.WaitForApplication(1);

    // Version 2's archive arrives up to a point and then no further.
    machine.SetFaults(
        R"({"path": "/files/42/service-app.zelarchive", "listener": "files", "stall": 1000})");
    machine.PublishSite(2);
    ASSERT_TRUE(machine.WaitForRequest("/files/42/service-app.zelarchive"));
    machine.KillService();
    machine.Start();
    // The application the killed service ran does not linger serving its old deployment.
    EXPECT_FALSE(IsAlive(first.processId));
    ExpectRecordedVersionRuns(machine, 1);

    // The interrupted version arrives once the root server delivers it.
    machine.SetFaults("[]");
    machine.WaitForApplication(2);
    ExpectRecordedVersionRuns(machine, 2);
}

TEST(KilledServiceTest, KilledDuringARedeploymentTheNextStartRunsTheRecordedSite) {
    NerioMachine machine;
    machine.Install();
    machine.Start();
    const ApplicationAnswer first = machine.WaitForApplication(1);

    // A large application, so that unpacking it takes a while.
    machine.PublishSite(2, {.fillerBytes = 64 << 20});
    // The redeployment begins by ending the running application; the service is killed while
    // it copies the runtime and unpacks the archive.
    ASSERT_TRUE(WaitUntil([&] { return !IsAlive(first.processId); }, 30s, 2ms));
    machine.KillService();
    EXPECT_NE(DifferingFiles(machine.DeployedFolder(), machine.ApplicationSource(2)),
              std::vector<std::string>{})
        << "the redeployment had already ended";

    machine.Start();
    ExpectRecordedVersionRuns(machine, 2);
}

} // namespace
} // namespace system_tests
