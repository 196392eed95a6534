// A log a setting puts in a folder another account may write is the service's only while its name
// holds the file the service made: once that account has moved the service's file away and put
// one of its own there, the log goes to its default place, the wrapper log says so once, and the
// other account's file is left as it is.
#include "system/FileContents.h"
#include "system/NerioMachine.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace system_tests {
namespace {

constexpr uid_t nobody = 65534;

std::string OwnerAndMode(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return "missing";
    return std::to_string(status.st_uid) + ":" + std::to_string(status.st_mode & 07777);
}

TEST(LogPathTest, AnotherAccountsFileAtTheApplicationLogsNameSendsTheLogToItsDefaultPlace) {
    NerioMachine machine;
    // The folder is user nobody's, who may rename what is in it and make files there.
    const std::string shared = machine.Path("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), nobody, nobody), 0);
    const std::string log = shared + "/app.log";
    machine.SetSetting("Nerio", "Logging", "LogPath", log);
    machine.Install();
    machine.Start();
    const ApplicationAnswer first = machine.WaitForApplication(1);
    const std::string firstLine = "demo-app: pid " + std::to_string(first.processId) + " starting";
    ASSERT_TRUE(
        WaitUntil([&] { return FileBytes(log).find(firstLine) != std::string::npos; }, 30s));
    EXPECT_EQ(OwnerAndMode(log), "0:384"); // 0600

    // What user nobody does: the service's file moved away, a file of his own in its place.
    std::filesystem::rename(log, log + ".taken");
    std::ofstream(log) << "nobody's own\n";
    ASSERT_EQ(::chown(log.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(log.c_str(), 0666), 0);
    // The application ends; the supervisor starts it again, and its first line is the next batch.
    machine.AskApplication("/exit?code=0");
    ASSERT_TRUE(machine.WaitForApplicationLog("starting in", 30s)) << machine.WrapperLog();

    EXPECT_EQ(FileBytes(log), "nobody's own\n");
    EXPECT_EQ(OwnerAndMode(log), std::to_string(nobody) + ":438"); // 0666
    EXPECT_NE(FileBytes(log + ".taken").find(firstLine), std::string::npos);
    const std::string line = "[Nerio] The log path \"" + log +
                             "\" belongs to another account, not a file of the service's own; "
                             "the log is \"" +
                             machine.InstallFolder() + "\\Nerio\\logs\\service-app.log\"";
    ASSERT_TRUE(machine.WaitForWrapperLog(line, 30s)) << machine.WrapperLog();
    EXPECT_EQ(CountOf(machine.WrapperLog(), line), 1u);
    machine.Stop();
}

} // namespace
} // namespace system_tests
