#include "foundation/files/FileReplacingDataSink.h"

#include "foundation/FileTestSupport.h"
#include "foundation/core/WindowsError.h"
#include "foundation/files/FileIOError.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>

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
