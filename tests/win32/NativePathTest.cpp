#include "win32/NativePath.h"

#include "support/TemporaryDirectory.h"
#include "win32/FileApi.h"
#include "win32/FindFile.h"
#include "win32/Security.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace win32;

TEST(NativePath, EveryBackslashSeparates) {
    struct Case {
        const char* path;
        const char* native;
    } cases[] = {
        {"\\var\\lib/zel\\x", "/var/lib/zel/x"},
        {"/opt/tavrin/zel-nerio", "/opt/tavrin/zel-nerio"},
        {"relative\\name.txt", "relative/name.txt"},
        {"\\\\server\\share", "//server/share"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NativePath(c.path), c.native) << c.path;
    EXPECT_TRUE(IsSpellableName("a:b?c*"));
    EXPECT_FALSE(IsSpellableName("..\\x"));
}

// A name no path can spell is written into a message in one form that reads as one name and can
// be told back; every other name stands as it is.
TEST(NativePath, ANameHoldingABackslashIsEscapedForMessages) {
    struct Case {
        const char* name;
        const char* written;
    } cases[] = {
        {"plain 100%.txt", "plain 100%.txt"},
        {"sessions\\abc", "sessions%5Cabc"},
        {"..\\..\\x", "..%5C..%5Cx"},
        {"50%\\x", "50%25%5Cx"},
        {"\\", "%5C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameForMessage(c.name), c.written) << c.name;
}

// The calls take the system's own paths: whatever separates there reaches the same file here.
TEST(NativePath, FileCallsTakeTheSystemsPaths) {
    testing_support::TemporaryDirectory dir;
    const std::string folder = dir.Path() + "\\sub";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    HANDLE file = CreateFileW((folder + "\\file.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(fs::is_regular_file(dir / "sub/file.txt"));
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);

    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + "\\*.txt").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName, "file.txt");
    FindClose(search);

    ASSERT_TRUE(CopyFileW((folder + "\\file.txt").c_str(), (folder + "\\copy.txt").c_str(), TRUE));
    ASSERT_TRUE(MoveFileExW((folder + "\\copy.txt").c_str(), (folder + "\\moved.txt").c_str(),
                            MOVEFILE_WRITE_THROUGH));
    EXPECT_TRUE(fs::is_regular_file(dir / "sub/moved.txt"));
    EXPECT_EQ(SetNamedSecurityInfoW((folder + "\\moved.txt").c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr),
              0u);
    struct stat status;
    ASSERT_EQ(::stat((dir / "sub/moved.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0u); // an empty DACL grants nobody anything
    EXPECT_TRUE(SetFileAttributesW((folder + "\\moved.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    std::string temporary;
    EXPECT_NE(GetTempFileNameW(folder.c_str(), "tav", 0, temporary), 0u);
    EXPECT_TRUE(fs::is_regular_file(temporary));
    for (const char* name : {"\\file.txt", "\\moved.txt"})
        EXPECT_TRUE(DeleteFileW((folder + name).c_str())) << name;
    EXPECT_TRUE(DeleteFileW(temporary.c_str()));
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
    EXPECT_FALSE(fs::exists(dir / "sub"));
}

} // namespace
