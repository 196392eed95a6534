#include "service/DirectoryPermissions.h"

#include "service/ServiceSettings.h"
#include "support/RecordedLog.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testing_support::RecordingLogWriter;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void MakeDirectory(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

void MakeFile(const std::string& path, mode_t mode) {
    std::ofstream(path) << "content";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::string BeginLine(const std::string& path) {
    return "critical: [Nerio] Begin adjusting File Ownership and Security Settings for " + path;
}

constexpr char kFinishedLine[] =
    "critical: [Nerio] Finished adjusting File Ownership and Security Settings.";
constexpr char kSkippedLine[] = "debug: Inheritance Permissions set correctly for parent "
                                "directory. Skipping inheritance adjustment.";

class DirectoryPermissionsTest : public testing::Test {
protected:
    RecordingLogWriter::Batch Lines() { return log_.Lines(); }

    testing_support::TemporarySystemRoot root_;
    testing_support::TemporaryDirectory dir_;
    testing_support::RecordedLog log_;
};

TEST_F(DirectoryPermissionsTest, TheWholeTreeIsClosedToOthersAndLoggedOnce) {
    const std::string install = dir_ / "install";
    MakeDirectory(install);
    MakeDirectory(install + "/Nerio");
    MakeFile(install + "/Nerio/node.exe", 0755);
    MakeFile(install + "/Nerio/index.js", 0666);

    AdjustDirectoryPermissions(install);
    EXPECT_EQ(ModeOf(install), 0700u);
    EXPECT_EQ(ModeOf(install + "/Nerio"), 0700u);
    EXPECT_EQ(ModeOf(install + "/Nerio/node.exe"), 0700u);
    EXPECT_EQ(ModeOf(install + "/Nerio/index.js"), 0600u);

    // A file added meanwhile is closed on the next start; the top needs no second protection.
    MakeFile(install + "/Nerio/new.log", 0644);
    AdjustDirectoryPermissions(install);
    EXPECT_EQ(ModeOf(install + "/Nerio/new.log"), 0600u);
    EXPECT_EQ(Lines(),
              (RecordingLogWriter::Batch{BeginLine(install), kFinishedLine, BeginLine(install),
                                         kSkippedLine, kFinishedLine}));
}

TEST_F(DirectoryPermissionsTest, AFailureIsLoggedWithTheLocationOnly) {
    const std::string missing = dir_ / "missing";
    EXPECT_NO_THROW(AdjustDirectoryPermissions(missing));
    EXPECT_EQ(Lines(),
              (RecordingLogWriter::Batch{
                  BeginLine(missing), "critical: [Nerio] Encountered an error changing directory "
                                      "permissions for " +
                                          missing}));
}

TEST_F(DirectoryPermissionsTest, DataFoldersOutsideTheInstallDirectoryAreAdjustedToo) {
    const std::string install = dir_ / "install";
    const std::string inside = install + "/etl";
    const std::string outside = dir_ / "work";
    const std::string missing = dir_ / "missing";
    MakeDirectory(install);
    MakeDirectory(inside);
    MakeDirectory(outside);
    SetDirectorySetting("Nerio", install);
    struct Case {
        std::string etl;
        std::string work;
        RecordingLogWriter::Batch adjusted;
    } cases[] = {
        {"", "", {install}},
        {inside, outside, {install, outside}},
        {outside, missing, {install, outside}},
    };
    for (const auto& c : cases) {
        SetDirectorySetting("ETL", c.etl);
        SetDirectorySetting("WORK", c.work);
        const std::size_t before = Lines().size();
        AdjustDataDirectoryPermissions();
        const RecordingLogWriter::Batch lines = Lines();
        const std::string begin = BeginLine("");
        RecordingLogWriter::Batch begun;
        for (auto line = lines.begin() + static_cast<std::ptrdiff_t>(before); line != lines.end();
             ++line) {
            if (line->starts_with(begin))
                begun.push_back(line->substr(begin.size()));
        }
        EXPECT_EQ(begun, c.adjusted) << c.etl << " " << c.work;
    }
    EXPECT_EQ(ModeOf(outside), 0700u);
}

} // namespace
