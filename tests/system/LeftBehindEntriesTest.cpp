// What an application leaves in its folder does not stand in the way of its next version: a
// socket it listened on, a named pipe, a tree of folders deeper than the service may hold open,
// under the limit of open files a service manager gives a service.
#include "support/OpenFileLimit.h"
#include "support/UnusualEntries.h"
#include "system/FileContents.h"
#include "system/NerioMachine.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

    machine.PublishSite(2);
    machine.WaitForApplication(2);
    for (const char* left : {"/ipc.sock", "/ipc.pipe", "/cache"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(deployed + left)))
            << left;
    EXPECT_EQ(DifferingFiles(deployed, machine.ApplicationSource(2)), std::vector<std::string>{});
    EXPECT_THAT(machine.WrapperLog(), testing::Not(HasSubstr("Failed to update")));
}

} // namespace
} // namespace system_tests
