#include "foundation/FileTestSupport.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileWriter.h"
#include "foundation/files/FileWritingPath.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <typeindex>

namespace {

using WindowsPlatform::FileReadingPath;
using WindowsPlatform::FileWritingPath;

class FilePaths : public testing::Test {
protected:
    void TearDown() override { win32::ClearInjectedFailures(); }
    testing_support::TemporaryDirectory dir;
};

// The class and code an open raises.
template <typename Open>
std::pair<std::type_index, std::int32_t> Failure(Open open) {
    try {
        open();
    } catch (const FileIOError& error) {
        return {typeid(error), error.Code()};
    }
    return {typeid(void), 0};
}

TEST_F(FilePaths, OpeningFailuresMapToTheirClasses) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string path;
        std::type_index errorClass;
        std::int32_t code;
    } cases[] = {
        {dir / "missing.txt", typeid(FileNotFoundError), 2},
        {dir / "missing/file.txt", typeid(DirectoryNotFoundError), 3},
        {dir / "fifo", typeid(FilePermissionError), 5},
        {dir / "folder", typeid(FilePermissionError), 5},
        {"/dev/null", typeid(FilePermissionError), 5},
    };
    for (const auto& c : cases) {
        auto expected = std::make_pair(c.errorClass, c.code);
        EXPECT_EQ(Failure([&] { FileReadingPath path{FileLocation(c.path)}; }), expected) << c.path;
        if (c.code != 2) {
            EXPECT_EQ(Failure([&] { FileWritingPath path{FileLocation(c.path)}; }), expected)
                << c.path;
        }
    }
    EXPECT_THROW(FileReadingPath{FileLocation()}, EmptyFileLocationError);
}

TEST_F(FilePaths, WritingTruncatesInPlaceAndAppendingKeepsContents) {
    std::string file = dir / "file.txt";
    file_test::WriteFile(file, std::string(100, 'x'));
    {
        FileWritingPath path(FileLocation(file), FileWritingPath::Append{});
        EXPECT_EQ(path.Size(), 100u);
    }
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        FileWritingPath path{FileLocation(file)};
        EXPECT_EQ(path.Size(), 0u);
    }
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // the same file, not a new one
    FileWritingPath created{FileLocation(dir / "new.txt")};
    EXPECT_TRUE(created.IsOpen());
}

TEST_F(FilePaths, AppendingInAFolderKeepsItsOwnFileAndReplacesALink) {
    file_test::WriteFile(dir / "outside.txt", "outside");
    file_test::WriteFile(dir / "kept.log", "old ");
    std::filesystem::create_symlink(dir / "outside.txt", dir / "linked.log");
    file_test::WriteFile(dir / "locked.log", "locked");
    std::filesystem::permissions(dir / "locked.log", std::filesystem::perms::owner_read);
    OpenFolder folder{FileLocation(dir.Path())};
    for (auto [name, content] : {std::pair{"kept.log", "old new"}, {"linked.log", "new"}}) {
        FileWritingPath path;
        path.AppendInFolder(folder, name);
        EXPECT_EQ(path.Location().Text().View(),
                  ChildFileLocation(folder.Location(), name).Text().View());
        FileWriter(path, 0).Write("new");
        path.Close();
        EXPECT_EQ(file_test::ReadFile(dir / name), content);
    }
    EXPECT_EQ(file_test::ReadFile(dir / "outside.txt"), "outside");

    FileWritingPath path;
    EXPECT_EQ(Failure([&] { path.AppendInFolder(folder, "locked.log"); }),
              std::make_pair(std::type_index(typeid(FilePermissionError)), 5));
    EXPECT_FALSE(path.IsOpen());
}

TEST_F(FilePaths, PlatformFailuresAfterTheOpenCloseTheFileAndAreMapped) {
    std::string file = dir / "file.txt";
    file_test::WriteFile(file, "contents");
    struct Case {
        const char* operation;
        std::uint32_t code;
        std::type_index errorClass;
    } cases[] = {
        {"SetEndOfFile", win32::ERROR_DISK_FULL, typeid(DiskFullError)},
        {"SetFilePointerEx", win32::ERROR_LOCK_VIOLATION, typeid(FileLockError)},
        {"GetFileType", win32::ERROR_INVALID_HANDLE, typeid(FileNotFoundError)},
        {"CreateFileW", win32::ERROR_SHARING_VIOLATION, typeid(FileIOError)},
    };
    for (const auto& c : cases) {
        win32::FailNextCall(c.operation, c.code);
        FileWritingPath path;
        auto failure = Failure([&] { path.Open(FileLocation(file)); });
        EXPECT_EQ(failure, std::make_pair(c.errorClass, static_cast<std::int32_t>(c.code)))
            << c.operation;
        EXPECT_FALSE(path.IsOpen()) << c.operation;
    }
}

TEST_F(FilePaths, CloseAndSizeFailuresAreMapped) {
    FileWritingPath path{FileLocation(dir / "file.txt")};
    win32::FailNextCall("GetFileSizeEx", win32::ERROR_LOCK_VIOLATION);
    EXPECT_THROW(path.Size(), FileLockError);
    win32::FailNextCall("FlushFileBuffers", win32::ERROR_ALREADY_EXISTS);
    EXPECT_THROW(path.Flush(), FileFoundError);
    win32::FailNextCall("CloseHandle", win32::ERROR_DISK_FULL);
    EXPECT_THROW(path.Close(), DiskFullError);
    EXPECT_FALSE(path.IsOpen());
    EXPECT_NO_THROW(path.Close());
}

TEST_F(FilePaths, SparseFileBeyondFourGigabytesReportsItsSize) {
    std::string file = dir / "sparse.bin";
    const std::uint64_t size = (std::uint64_t{1} << 32) | 0xFFFF'FFFFu;
    file_test::WriteFile(file, "");
    std::filesystem::resize_file(file, size);
    FileReadingPath path{FileLocation(file)};
    EXPECT_EQ(path.Size(), size); // low 32 bits all ones: a size like any other
}

} // namespace
