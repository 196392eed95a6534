#include "foundation/files/FileReplacingDataSink.h"

#include "foundation/FileTestSupport.h"
#include "foundation/core/WindowsError.h"
#include "foundation/files/FileIOError.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ReplacingSink : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / "tmp");
        file_test::WriteFile(target, "old");
        sink.SetTarget(FileLocation(target), FileLocation(dir / "tmp"));
    }
    void TearDown() override { win32::ClearInjectedFailures(); }

    testing_support::TemporaryDirectory dir;
    std::string target = dir / "target.txt";
    FileReplacingDataSink sink;
};

TEST_F(ReplacingSink, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    sink.Start();
    std::string temporary = sink.TemporaryFile().ToString();
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir / "tmp");
    EXPECT_EQ(std::filesystem::path(temporary).filename().string().substr(0, 3), "tav");
    sink.Receive("new ");
    sink.Receive("contents");
    EXPECT_EQ(file_test::ReadFile(target), "old");
    sink.End();
    EXPECT_EQ(file_test::ReadFile(target), "new contents");
    EXPECT_TRUE(file_test::Names(dir / "tmp").empty());
}

TEST_F(ReplacingSink, FlushesTheTemporaryFileBeforeTheMove) {
    win32::FailNextCall("FlushFileBuffers", win32::ERROR_DISK_FULL);
    sink.Start();
    sink.Receive("new");
    EXPECT_THROW(sink.End(), DiskFullError);
    EXPECT_EQ(file_test::ReadFile(target), "old");
    EXPECT_TRUE(file_test::Names(dir / "tmp").empty());
}

TEST_F(ReplacingSink, AFailedMoveLeavesTheTargetAndNoTemporaryFile) {
    win32::FailNextCall("MoveFileExW", win32::ERROR_ACCESS_DENIED);
    sink.Start();
    sink.Receive("new");
    EXPECT_THROW(sink.End(), FileMoveError);
    EXPECT_EQ(file_test::ReadFile(target), "old");
    EXPECT_TRUE(file_test::Names(dir / "tmp").empty());
    EXPECT_TRUE(sink.TemporaryFile().IsEmpty());
}

TEST_F(ReplacingSink, DestructionBeforeEndLeavesTheTargetAndNoTemporaryFile) {
    {
        FileReplacingDataSink early;
        early.SetTarget(FileLocation(target), FileLocation(dir / "tmp"));
        early.Start();
        early.Receive("partial");
    }
    EXPECT_EQ(file_test::ReadFile(target), "old");
    EXPECT_TRUE(file_test::Names(dir / "tmp").empty());
}

TEST_F(ReplacingSink, RetargetingDropsTheUnfinishedTemporaryFile) {
    sink.Start();
    sink.Receive("x");
    sink.SetTarget(FileLocation(dir / "other.txt"), FileLocation(dir / "tmp"));
    EXPECT_TRUE(file_test::Names(dir / "tmp").empty());
    DataReceiver::ReceiveAll(sink, "other");
    EXPECT_EQ(file_test::ReadFile(dir / "other.txt"), "other");
    EXPECT_EQ(file_test::ReadFile(target), "old");
}

TEST_F(ReplacingSink, AMissingTemporaryDirectoryMeansItsParent) {
    sink.SetTarget(FileLocation(target), FileLocation(dir / "absent"));
    sink.Start();
    EXPECT_EQ(std::filesystem::path(sink.TemporaryFile().ToString()).parent_path(), dir.Path());
    sink.End();
    EXPECT_EQ(file_test::ReadFile(target), "");
    EXPECT_EQ(file_test::Names(dir.Path()), (std::set<std::string>{"target.txt", "tmp"}));
}

// The data never sits in a file that anyone else could have opened: the temporary file is made
// with the security from its start, and the target takes it over.
TEST_F(ReplacingSink, TheTemporaryFileSecurityReachesTheTarget) {
    const mode_t previousMask = ::umask(0);
    std::filesystem::permissions(target, std::filesystem::perms(0644));
    win32::SECURITY_DESCRIPTOR ownerOnly{};
    ownerOnly.dacl.entries.push_back({::geteuid(), win32::GENERIC_ALL, win32::NO_INHERITANCE});
    win32::SECURITY_ATTRIBUTES security;
    security.lpSecurityDescriptor = &ownerOnly;
    sink.SetTemporaryFileSecurity(&security);
    auto modeOf = [](const std::string& path) {
        return static_cast<unsigned>(std::filesystem::status(path).permissions());
    };
    sink.Start();
    EXPECT_EQ(modeOf(sink.TemporaryFile().ToString()), 0600u);
    EXPECT_EQ(file_test::Names(dir / "tmp").size(), 1u); // the name's placeholder is gone
    sink.Receive("secret");
    sink.End();
    EXPECT_EQ(file_test::ReadFile(target), "secret");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_TRUE(file_test::Names(dir / "tmp").empty());

    // A name taken by someone else between the placeholder and the new file is another attempt,
    // and the other's file is left alone.
    win32::FailNextCall("CreateFileW", win32::ERROR_FILE_EXISTS);
    sink.Start();
    sink.End();
    EXPECT_EQ(file_test::ReadFile(target), "");
    ::umask(previousMask);
}

TEST_F(ReplacingSink, StartTriesSixTimes) {
    win32::FailNextCall("CreateFileW", win32::ERROR_SHARING_VIOLATION, 5);
    sink.Start();
    EXPECT_EQ(file_test::Names(dir / "tmp").size(), 1u); // the failed attempts left nothing
    sink.End();

    win32::FailNextCall("GetTempFileNameW", win32::ERROR_DISK_FULL, 6);
    try {
        sink.Start();
        ADD_FAILURE() << "the sixth failure must reach the caller";
    } catch (const Windows::Error& error) {
        EXPECT_EQ(error.Code(), win32::ERROR_DISK_FULL);
    }
    EXPECT_TRUE(file_test::Names(dir / "tmp").empty());
}

} // namespace
