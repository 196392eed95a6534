// What an application leaves in its folder does not stand in the way of its next version: a
// socket it listened on, a named pipe, a tree of folders deeper than the service may hold open,
// under the limit of open files a service manager gives a service, names holding a '\' that an
// application ported from Windows makes; and a volume an administrator mounted there stays
// whole while the new version comes up around it.
#include "support/ArchiveWriter.h"
#include "support/OpenFileLimit.h"
#include "support/ScopedMount.h"
#include "support/UnusualEntries.h"
#include "system/FileContents.h"
#include "system/NerioMachine.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace system_tests {
namespace {

using testing::HasSubstr;

// The soft limit of open files of the process `processId`, as /proc shows it.
std::string SoftOpenFileLimit(int processId) {
    std::ifstream limits("/proc/" + std::to_string(processId) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max open files"))
            return std::to_string(std::stoul(line.substr(line.find_first_of("0123456789"))));
    }
    return {};
}

TEST(LeftBehindEntriesTest, ARedeploymentRemovesSocketsPipesAndDeepTrees) {
    constexpr int depth = 3000;
    NerioMachine machine;
    machine.Install();
    {
        // The service gets the limit of the switch that starts it.
        const testing_support::OpenFileLimit limit(1024);
        machine.Start();
    }
    ASSERT_EQ(SoftOpenFileLimit(machine.ServiceProcess()), "1024");
    machine.WaitForApplication(1);

    const std::string deployed = machine.DeployedFolder();
    testing_support::MakeSocketFile(deployed + "/ipc.sock");
    ASSERT_EQ(::mkfifo((deployed + "/ipc.pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((deployed + "/cache").c_str(), 0755), 0);
    testing_support::MakeFolderChain(deployed + "/cache", depth);
    ASSERT_EQ(testing_support::FolderChainDepth(deployed + "/cache"), depth);
    // What 'data\\sessions\\' + id makes on Linux, at the top and deeper.
    ASSERT_EQ(::mkdir((deployed + "/data").c_str(), 0755), 0);
    std::ofstream(deployed + "/data/sessions\\abc") << "session";
    ASSERT_EQ(::mkdir((deployed + "/cache\\tmp").c_str(), 0777), 0);
    std::ofstream(deployed + "/cache\\tmp/upload") << "part";
    std::ofstream(deployed + "/logs\\app.log") << "line";

    machine.PublishSite(2);
    machine.WaitForApplication(2);
    for (const char* left :
         {"/ipc.sock", "/ipc.pipe", "/cache", "/data", "/cache\\tmp", "/logs\\app.log"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(deployed + left)))
            << left;
    EXPECT_EQ(DifferingFiles(deployed, machine.ApplicationSource(2)), std::vector<std::string>{});
    EXPECT_THAT(machine.WrapperLog(), testing::Not(HasSubstr("Failed to update")));
}

// The data of an application on a volume of its own, mounted at its "data" folder (a bind mount,
// as container volumes are): the lock-down of a start and the next redeployment leave everything
// on it as it was, owners and modes too, the log says once which mount point was kept, and the
// new version comes up around it.
TEST(LeftBehindEntriesTest, ARedeploymentKeepsAVolumeMountedAsTheDataFolder) {
    // Before the machine: the service it starts must see the mount.
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    constexpr uid_t stranger = 65534;
    NerioMachine machine;
    machine.Install();
    machine.Start();
    machine.WaitForApplication(1);

    const std::string volume = machine.Path("volume");
    ASSERT_EQ(::mkdir(volume.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((volume + "/sessions").c_str(), 0755), 0);
    std::ofstream(volume + "/sessions/abc") << "session";
    std::ofstream(volume + "/records.db") << "records";
    for (const char* path : {"", "/sessions", "/sessions/abc", "/records.db"}) {
        ASSERT_EQ(::lchown((volume + path).c_str(), stranger, stranger), 0);
        ASSERT_EQ(::chmod((volume + path).c_str(), std::string_view(path).ends_with("abc") ||
                                                           std::string_view(path).ends_with(".db")
                                                       ? 0644
                                                       : 0755),
                  0);
    }
    auto owners = [&] {
        std::vector<std::string> found;
        for (const char* path : {"", "/sessions", "/sessions/abc", "/records.db"}) {
            struct stat status {};
            ::lstat((volume + path).c_str(), &status);
            found.push_back(std::to_string(status.st_uid) + " " +
                            std::to_string(status.st_mode & 07777));
        }
        return found;
    };
    const std::vector<std::string> before = owners();
    const std::string deployed = machine.DeployedFolder();
    ASSERT_EQ(::mkdir((deployed + "/data").c_str(), 0755), 0);
    const testing_support::ScopedMount data(volume, deployed + "/data");

    // The lock-down of the next start, then a new version.
    machine.Stop();
    machine.Start();
    machine.WaitForApplication(1);
    machine.PublishSite(2);
    machine.WaitForApplication(2);

    EXPECT_EQ(FileBytes(deployed + "/data/sessions/abc"), "session");
    EXPECT_EQ(FileBytes(deployed + "/data/records.db"), "records");
    EXPECT_EQ(owners(), before);
    std::vector<std::string> differing = DifferingFiles(deployed, machine.ApplicationSource(2));
    EXPECT_EQ(differing, (std::vector<std::string>{"data/records.db", "data/sessions/abc"}));
    // Once per deployment: at the start after the lock-down (a new process deploys again), and
    // for the new version.
    EXPECT_TRUE(machine.WaitForWrapperLog("Kept the mount point ", 30s, 2));
    const std::string log = machine.WrapperLog();
    EXPECT_EQ(CountOf(log, "Kept the mount point "), 2u) << log;
    EXPECT_THAT(log, HasSubstr("service-app\\data and what is mounted there"));
    EXPECT_THAT(log, testing::Not(HasSubstr("Failed to update")));
}

// The application's folder a volume of its own and its "data" folder another, read-only one, as a
// container's volumes are, with the real service: the next version's deployment empties the
// application's volume, a file the old version left where the new one ships a folder too, writes
// nothing of its own on the data volume and says so once, and comes up; so does the deployment
// of the start after a restart.
TEST(LeftBehindEntriesTest, ARedeploymentOverAnApplicationFolderThatIsAVolume) {
    // Before the machine: the service it starts must see the mounts.
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    using testing_support::ScopedMount;
    NerioMachine machine;
    machine.Install();
    machine.Start();
    machine.WaitForApplication(1);

    const std::string deployed = machine.DeployedFolder();
    const std::string data = machine.Path("data-volume");
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    std::ofstream(data + "/records.db") << "[precious]";
    const ScopedMount application("", deployed);
    std::ofstream(deployed + "/lib") << "left by the old version";
    ASSERT_EQ(::mkdir((deployed + "/data").c_str(), 0755), 0);
    const ScopedMount dataVolume(data, deployed + "/data", ScopedMount::Access::ReadOnly);

    const std::string source = machine.PrepareApplication(2);
    ASSERT_EQ(::mkdir((source + "/lib").c_str(), 0755), 0);
    std::ofstream(source + "/lib/module.js") << "shipped";
    ASSERT_EQ(::mkdir((source + "/data").c_str(), 0755), 0);
    std::ofstream(source + "/data/records.db") << "[shipped]";
    testing_support::WriteFolderArchive(source, machine.Path("app-2.zelarchive"));
    machine.PublishArchive(2, FileBytes(machine.Path("app-2.zelarchive")));
    machine.WaitForApplication(2);
    // The lock-down and the deployment of the next start too.
    machine.Stop();
    machine.Start();
    machine.WaitForApplication(2);

    EXPECT_EQ(FileBytes(deployed + "/lib/module.js"), "shipped");
    EXPECT_EQ(FileBytes(deployed + "/data/records.db"), "[precious]");
    EXPECT_EQ(FolderContents(data),
              (std::map<std::string, std::string>{{"records.db", "[precious]"}}));
    EXPECT_EQ(DifferingFiles(deployed, source), std::vector<std::string>{"data/records.db"});
    const std::string skipped = "Skipped 2 entries of the archive on or below the mount point " +
                                machine.InstallFolder() + "\\Nerio\\service-app\\data";
    EXPECT_TRUE(machine.WaitForWrapperLog(skipped, 30s, 2));
    const std::string log = machine.WrapperLog();
    EXPECT_EQ(CountOf(log, skipped), 2u) << log;
    EXPECT_THAT(log, testing::Not(HasSubstr("Failed to update")));
}

} // namespace
} // namespace system_tests
