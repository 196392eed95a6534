#include "win32/FileMarks.h"

#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/FolderEntries.h"
#include "win32/LastError.h"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace win32;

constexpr uid_t nobody = 65534;
constexpr char mark[] = "test.log";

// The claim of the entry at `path` as OpenEntryW opens it: as itself, never followed.
FileClaim ClaimAt(const std::string& path) {
    HANDLE entry = OpenEntryW(nullptr, path.c_str());
    EXPECT_NE(entry, INVALID_HANDLE_VALUE) << path;
    const FileClaim claim = ClaimOfFile(entry, mark);
    CloseHandle(entry);
    return claim;
}

// Marks the file at `path` through a handle of its own.
void Mark(const std::string& path, const char* name = mark) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(SetFileMarkW(file, name)) << path;
    CloseHandle(file);
}

class FileMarks : public testing::Test {
protected:
    std::string Made(const char* name, bool marked) {
        const std::string path = dir_ / name;
        std::ofstream(path) << name;
        if (marked)
            Mark(path);
        return path;
    }

    testing_support::TemporaryDirectory dir_;
};

// Only a regular file with one name, of this account, that carries the very mark is its own;
// the mark stays with the file through a rename, and a copy of the file is another file.
TEST_F(FileMarks, OnlyAMarkedFileOfOneNameAndOfThisAccountIsItsOwn) {
    const std::string own = Made("own", true);
    const std::string renamed = Made("to-rename", true);
    ASSERT_EQ(::rename(renamed.c_str(), (dir_ / "renamed").c_str()), 0);
    fs::copy_file(own, dir_ / "copy");
    Made("plain", false);
    const std::string other = Made("other-mark", false);
    Mark(other, "other.log");
    const std::string foreign = Made("foreign", true);
    ASSERT_EQ(::chown(foreign.c_str(), nobody, nobody), 0);
    const std::string linked = Made("linked", true);
    ASSERT_EQ(::link(linked.c_str(), (dir_ / "second-name").c_str()), 0);
    ASSERT_EQ(::symlink(own.c_str(), (dir_ / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        FileClaim claim;
    } cases[] = {
        {"own", FileClaim::Own},
        {"renamed", FileClaim::Own},
        {"copy", FileClaim::Unmarked},
        {"plain", FileClaim::Unmarked},
        {"other-mark", FileClaim::OtherMark},
        {"foreign", FileClaim::OtherAccount},
        {"linked", FileClaim::OtherNames},
        {"link", FileClaim::Link},
        {"folder", FileClaim::Folder},
        {"pipe", FileClaim::NotAFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaimAt(dir_ / c.name), c.claim) << c.name;

    // A handle open for reading looks at the same file as the entry does.
    HANDLE file = CreateFileW(own.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ClaimOfFile(file, mark), FileClaim::Own);
    CloseHandle(file);
}

// A file of this account with one name and without the mark is claimable only when it holds
// nothing, no other account may write it and it is no program; a mark makes it its own whatever
// its mode, so its owner's later grants change nothing.
TEST_F(FileMarks, AnEmptyFileNoOtherAccountMayWriteIsClaimable) {
    struct Case {
        const char* name;
        const char* content;
        mode_t mode;
        bool marked;
        FileClaim claim;
    } cases[] = {
        {"installed", "", 0600, false, FileClaim::Claimable},
        {"rotated-in", "", 0640, false, FileClaim::Claimable},
        {"readable-by-all", "", 0644, false, FileClaim::Claimable},
        {"read-only", "", 0400, false, FileClaim::Claimable},
        {"with-content", "x", 0600, false, FileClaim::Unmarked},
        {"one-line-end", "\n", 0600, false, FileClaim::Unmarked},
        {"group-writable", "", 0664, false, FileClaim::OthersMayWrite},
        {"others-writable", "", 0602, false, FileClaim::OthersMayWrite},
        {"program", "", 0700, false, FileClaim::Executable},
        {"others-may-run", "", 0601, false, FileClaim::Executable},
        {"set-user", "", 04600, false, FileClaim::Executable},
        {"set-group", "", 02600, false, FileClaim::Executable},
        {"own-granted", "", 0664, true, FileClaim::Own},
        {"own-with-content", "x", 0640, true, FileClaim::Own},
    };
    for (const Case& c : cases) {
        const std::string path = dir_ / c.name;
        std::ofstream(path) << c.content;
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0) << c.name;
        if (c.marked)
            Mark(path);
        EXPECT_EQ(ClaimAt(path), c.claim) << c.name;
    }
    // The other rules come first: an empty file of another account, or with a second name.
    const std::string theirs = dir_ / "theirs";
    std::ofstream{theirs};
    ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
    ASSERT_EQ(::chown(theirs.c_str(), nobody, nobody), 0);
    EXPECT_EQ(ClaimAt(theirs), FileClaim::OtherAccount);
    ASSERT_EQ(::link((dir_ / "installed").c_str(), (dir_ / "second").c_str()), 0);
    EXPECT_EQ(ClaimAt(dir_ / "installed"), FileClaim::OtherNames);
    // An empty file made for another use of the program's (the other of two logs given one path)
    // is that use's, however empty.
    const std::string otherUse = dir_ / "other-use";
    std::ofstream{otherUse};
    ASSERT_EQ(::chmod(otherUse.c_str(), 0600), 0);
    Mark(otherUse, "other.log");
    EXPECT_EQ(ClaimAt(otherUse), FileClaim::OtherMark);
}

// No other account can give a file the mark, not even its own file, nor see one.
TEST_F(FileMarks, AnotherAccountCanNeitherGiveNorSeeAMark) {
    const std::string own = Made("own", true);
    const std::string theirs = Made("theirs", false);
    ASSERT_EQ(::chown(theirs.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0644), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(10);
        HANDLE file = CreateFileW(theirs.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            ::_exit(11);
        if (SetFileMarkW(file, mark) || GetLastError() != ERROR_ACCESS_DENIED)
            ::_exit(12);
        // Nor by the attribute's own name.
        if (::setxattr(theirs.c_str(), "trusted.zel.test.log", "", 0, 0) == 0)
            ::_exit(13);
        if (::getxattr(own.c_str(), "trusted.zel.test.log", nullptr, 0) >= 0)
            ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 0, 0), 0);
    EXPECT_EQ(ClaimAt(theirs), FileClaim::Unmarked);
}

// A file system that holds no extended attributes holds no marks, and says so.
TEST_F(FileMarks, AFileSystemWithoutAttributesHoldsNoMarks) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "no mount namespace here";
    const std::string volume = dir_ / "volume";
    ASSERT_EQ(::mkdir(volume.c_str(), 0755), 0);
    const testing_support::ScopedMount mount(testing_support::ScopedMount::WithoutAttributes{},
                                             volume);
    const std::string path = volume + "/file";
    std::ofstream(path) << "x";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(SetFileMarkW(file, mark));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(ClaimOfFile(file, mark), FileClaim::MarksUnsupported);
    CloseHandle(file);
}

} // namespace
