#include "win32/FileApi.h"

#include "support/NameExchanger.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/internal/TimespecConversion.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace win32;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

HANDLE OpenForReading(const std::string& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenForWriting(const std::string& path, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsReadOnly(const std::string& path) {
    return (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
}

class FileApi : public testing::Test {
protected:
    void TearDown() override { ClearInjectedFailures(); }
    testing_support::TemporaryDirectory dir;
};

TEST_F(FileApi, OpenRefusesWhatIsNotARegularFileAndTellsMissingFileFromMissingFolder) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        std::string path;
        DWORD code;
    } cases[] = {
        {dir / "fifo", ERROR_ACCESS_DENIED},
        {dir / "folder", ERROR_ACCESS_DENIED},
        {"/dev/null", ERROR_ACCESS_DENIED},
        {dir / "missing.txt", ERROR_FILE_NOT_FOUND},
        {dir / "missing/file.txt", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        for (HANDLE handle : {OpenForReading(c.path), OpenForWriting(c.path, OPEN_EXISTING)}) {
            EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << c.path;
            EXPECT_EQ(GetLastError(), c.code) << c.path;
        }
    }
}

// The kernel's own "files" (proc, sysfs) are its interfaces, not files: reading one may wait for
// ever (/proc/kmsg) or take what another program expects. Opening one for reading is refused.
TEST_F(FileApi, TheKernelsInterfacesAreNoFilesToOpen) {
    for (const char* path : {"/proc/self/status", "/proc/kmsg", "/sys/kernel/uevent_seqnum"}) {
        if (!fs::exists(path))
            continue;
        EXPECT_EQ(OpenForReading(path), INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << path;
    }
}

// A stream over a handle reads the file from where the handle stands; the handle is gone
// afterwards, also when no stream could be made.
TEST_F(FileApi, AStreamOnAHandleTakesItOver) {
    std::ofstream(dir / "file.txt") << "abcdef";
    HANDLE handle = OpenForReading(dir / "file.txt");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::FILE* stream = OpenStreamOnHandle(handle, "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(CloseHandle(handle));
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, stream), 6u);
    EXPECT_STREQ(bytes, "abcdef");
    EXPECT_EQ(std::fclose(stream), 0);

    handle = OpenForReading(dir / "file.txt");
    FailNextCall("OpenStreamOnHandle", ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenStreamOnHandle(handle, "rb"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(handle));
}

TEST_F(FileApi, DispositionsReportWhetherTheFileExisted) {
    std::string path = dir / "file.txt";
    HANDLE handle = OpenForWriting(path, OPEN_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(CloseHandle(handle));

    handle = OpenForWriting(path, OPEN_ALWAYS);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CloseHandle(handle));

    EXPECT_EQ(OpenForWriting(path, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    // Through a link to nothing, the file is made where the link leads, as Windows makes it;
    // a new file is not made there, and an existing one is not made at all.
    const std::string link = dir / "link";
    fs::create_symlink(dir / "made-through-link", link);
    EXPECT_EQ(OpenForWriting(link, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(OpenForWriting(link, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    handle = OpenForWriting(link, OPEN_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(CloseHandle(handle));
    EXPECT_TRUE(fs::is_regular_file(dir / "made-through-link"));
    handle = OpenForWriting(link, OPEN_ALWAYS);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CloseHandle(handle));
}

TEST_F(FileApi, CreateAlwaysTruncatesAndOpenAlwaysKeepsContents) {
    std::string path = dir / "file.txt";
    WriteText(path, std::string(100, 'x'));
    ASSERT_TRUE(CloseHandle(OpenForWriting(path, OPEN_ALWAYS)));
    EXPECT_EQ(fs::file_size(path), 100u);
    ASSERT_TRUE(CloseHandle(OpenForWriting(path, CREATE_ALWAYS)));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FileApi, PositionedReadAndWrite) {
    std::string path = dir / "file.txt";
    HANDLE handle = OpenForWriting(path, CREATE_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    OVERLAPPED at4 = OverlappedAt(4);
    ASSERT_TRUE(WriteFile(handle, "abcdef", 6, &count, nullptr));
    ASSERT_TRUE(WriteFile(handle, "XY", 2, &count, &at4));
    EXPECT_EQ(count, 2u);

    char buffer[16] = {};
    OVERLAPPED at2 = OverlappedAt(2);
    ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, &count, &at2));
    EXPECT_EQ(std::string(buffer, count), "cdXY");
    OVERLAPPED atEnd = OverlappedAt(6);
    ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, &count, &atEnd));
    EXPECT_EQ(count, 0u);

    std::int64_t size = 0;
    ASSERT_TRUE(SetFilePointerEx(handle, 3, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(handle));
    ASSERT_TRUE(GetFileSizeEx(handle, &size));
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(SetFilePointerEx(handle, -1, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    ASSERT_TRUE(FlushFileBuffers(handle));
    EXPECT_EQ(GetFileType(handle), FILE_TYPE_DISK);
    ASSERT_TRUE(CloseHandle(handle));
    EXPECT_EQ(ReadText(path), "abc");
}

// An appending handle writes at the end of the file as it is at that moment, whatever offset it
// names, so the lines of another program appending beside it stay whole.
TEST_F(FileApi, AppendingOnlyWritesAtTheEndWhateverTheOffset) {
    std::string path = dir / "file.txt";
    WriteText(path, "0123");
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    DWORD count = 0;
    OVERLAPPED start = OverlappedAt(0);
    ASSERT_TRUE(WriteFile(handle, "ab", 2, &count, &start));
    std::ofstream(path, std::ios::binary | std::ios::app) << "+other+";
    ASSERT_TRUE(WriteFile(handle, "cd", 2, &count, &start));
    ASSERT_TRUE(WriteFile(handle, "ef", 2, &count, nullptr));
    char buffer[32] = {};
    ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, &count, &start));
    EXPECT_EQ(std::string(buffer, count), "0123ab+other+cdef");
    ASSERT_TRUE(CloseHandle(handle));
}

TEST_F(FileApi, SparseFileBeyondFourGigabytesReportsItsSize) {
    std::string path = dir / "sparse.bin";
    HANDLE handle = OpenForWriting(path, CREATE_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const std::int64_t size = (std::int64_t{5} << 30) + 7;
    ASSERT_TRUE(SetFilePointerEx(handle, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(handle));
    std::int64_t reported = 0;
    ASSERT_TRUE(GetFileSizeEx(handle, &reported));
    EXPECT_EQ(reported, size);
    ASSERT_TRUE(CloseHandle(handle));
}

TEST_F(FileApi, DescriptorsAreCloseOnExec) {
    std::string path = dir / "file.txt";
    HANDLE handle = OpenForWriting(path, CREATE_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != fs::path(path))
            continue;
        int descriptor = std::stoi(entry.path().filename().string());
        EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
        ++found;
    }
    EXPECT_EQ(found, 1);
    ASSERT_TRUE(CloseHandle(handle));
}

TEST_F(FileApi, AttributesDescribeDirectoriesLinksAndReadOnlyFiles) {
    fs::create_directory(dir / "folder");
    WriteText(dir / "file.txt", "x");
    WriteText(dir / "locked.txt", "x");
    fs::permissions(dir / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_symlink(dir / "folder", dir / "folder-link");
    fs::create_symlink(dir / "file.txt", dir / "file-link");
    struct Case {
        std::string name;
        DWORD attributes;
    } cases[] = {
        {"folder", FILE_ATTRIBUTE_DIRECTORY},
        {"file.txt", FILE_ATTRIBUTE_NORMAL},
        {"locked.txt", FILE_ATTRIBUTE_READONLY},
        {"folder-link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
        {"file-link", FILE_ATTRIBUTE_REPARSE_POINT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileAttributesW((dir / c.name).c_str()), c.attributes) << c.name;
    EXPECT_EQ(GetFileAttributesW((dir / "absent").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileApi, ReadOnlyFilesRefuseWritingAndDeletionUntilTheBitIsCleared) {
    std::string path = dir / "locked.txt";
    WriteText(path, "keep");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(IsReadOnly(path));
    EXPECT_EQ(OpenForWriting(path, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText(path), "keep");

    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(IsReadOnly(path));
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FileApi, ChangingCallsActOnALinkNotOnItsTarget) {
    fs::create_directory(dir / "target");
    WriteText(dir / "target/file.txt", "x");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "target/file.txt", dir / "file-link");

    ASSERT_TRUE(SetFileAttributesW((dir / "file-link").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(IsReadOnly(dir / "target/file.txt"));
    EXPECT_TRUE(DeleteFileW((dir / "file-link").c_str()));
    EXPECT_TRUE(RemoveDirectoryW((dir / "link").c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_EQ(ReadText(dir / "target/file.txt"), "x");
}

// A folder that the other account may write, with a file of root's beside it that only root
// may read.
struct SharedFolder {
    SharedFolder(const std::string& folder, const std::string& secretPath)
        : path(folder), secret(secretPath) {
        EXPECT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
        EXPECT_EQ(::chown(path.c_str(), testing_support::kNobody, testing_support::kNobody), 0);
        WriteText(secret, "secret");
        EXPECT_EQ(::chmod(secret.c_str(), 0600), 0);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
    std::string secret;
};

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Runs `round` again and again while the other account exchanges `first` and `second` in
// `folder`: at least `rounds` times, and on until it has made as many exchanges meanwhile (a
// busy machine). Returns how many rounds `leaked` told of (each put right by `restore`).
int RoundsThatLeaked(const std::string& folder, const std::string& first, const std::string& second,
                     int rounds, const std::function<void(int)>& round,
                     const std::function<bool()>& leaked, const std::function<void()>& restore) {
    testing_support::NameExchanger exchanger(folder, first, second);
    EXPECT_TRUE(exchanger.Started());
    const long before = exchanger.Exchanges();
    int leaks = 0;
    for (int index = 0;
         index < rounds || (exchanger.Exchanges() - before < rounds && index < 10 * rounds);
         ++index) {
        round(index);
        if (leaked()) {
            ++leaks;
            restore();
        }
    }
    return leaks;
}

// Another account exchanges the entry a call is given with one of its own, between any two
// steps of the call: a link to root's secret, a read-only file, a folder of its own. Each call
// decides on the very entry it then changes or opens, so the attributes set on a file never
// reach the link's target, a file opened to be written anew is never the read-only one, and a
// new folder's security is never given to the other account's folder.
TEST_F(FileApi, EachCallActsOnTheEntryItLookedAtWhateverIsExchangedMeanwhile) {
    const SharedFolder shared(dir / "shared", dir / "secret");
    ASSERT_EQ(::symlink(shared.secret.c_str(), (shared / "link").c_str()), 0);
    WriteText(shared / "file", "public");
    WriteText(shared / "read-only", "keep");
    ASSERT_EQ(::chmod((shared / "read-only").c_str(), 0444), 0);
    const int readOnly = ::open((shared / "read-only").c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    const auto readOnlySize = [&] {
        struct stat status {};
        EXPECT_EQ(::fstat(readOnly, &status), 0);
        return status.st_size;
    };
    // A folder of the other account's, and one of root's made again each round where a name
    // is free, the other account exchanging the two.
    ASSERT_EQ(::mkdir((shared / "made").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((shared / "theirs").c_str(), 0755), 0);
    ASSERT_EQ(
        ::chown((shared / "theirs").c_str(), testing_support::kNobody, testing_support::kNobody),
        0);
    WriteText(shared / "theirs/kept", "");
    const int theirs = ::open((shared / "theirs").c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(theirs, 0);
    const std::string theirsSelf = "/proc/self/fd/" + std::to_string(theirs);
    SECURITY_DESCRIPTOR ownerOnlyDescriptor{};
    DWORD size = sizeof ownerOnlyDescriptor.ownerSid;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr,
                                   ownerOnlyDescriptor.ownerSid, &size));
    ownerOnlyDescriptor.dacl.entries.push_back({::geteuid(), GENERIC_ALL, NO_INHERITANCE});
    SECURITY_ATTRIBUTES ownerOnly;
    ownerOnly.lpSecurityDescriptor = &ownerOnlyDescriptor;
    struct Case {
        const char* call;
        const char* first;
        const char* second;
        int rounds;
        std::function<void(int)> round;
        std::function<bool()> leaked;
        std::function<void()> restore;
    } cases[] = {
        {"SetFileAttributesW", "file", "link", 4000,
         [&](int round) {
             SetFileAttributesW((shared / "file").c_str(),
                                round % 2 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
         },
         [&] { return ModeOf(shared.secret) != 0600; },
         [&] { ::chmod(shared.secret.c_str(), 0600); }},
        {"CreateFileW", "file", "read-only", 4000,
         [&](int) {
             const HANDLE handle =
                 CreateFileW((shared / "file").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
             if (handle != INVALID_HANDLE_VALUE)
                 CloseHandle(handle);
         },
         [&] { return readOnlySize() != 4; },
         [&] { WriteText("/proc/self/fd/" + std::to_string(readOnly), "keep"); }},
        {"CreateDirectoryW", "made", "theirs", 1000,
         [&](int) {
             // Only root's folder is empty and goes; with a name free, nothing is exchanged.
             ::rmdir((shared / "made").c_str());
             ::rmdir((shared / "theirs").c_str());
             struct stat status {};
             const char* free =
                 ::lstat((shared / "made").c_str(), &status) != 0 ? "made" : "theirs";
             CreateDirectoryW((shared / free).c_str(), &ownerOnly);
         },
         [&] {
             struct stat status {};
             return ::stat(theirsSelf.c_str(), &status) != 0 ||
                    status.st_uid != testing_support::kNobody || (status.st_mode & 07777) != 0755;
         },
         [&] {
             ::chown(theirsSelf.c_str(), testing_support::kNobody, testing_support::kNobody);
             ::chmod(theirsSelf.c_str(), 0755);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(RoundsThatLeaked(shared.path, c.first, c.second, c.rounds, c.round, c.leaked,
                                   c.restore),
                  0);
    }
    ::close(readOnly);
    ::close(theirs);
}

// A move across file systems copies the entry it looked at: a file's own bytes, or a link as a
// link, never the bytes of what a link exchanged for the file meanwhile leads to.
TEST_F(FileApi, AMoveAcrossFileSystemsCopiesTheEntryItLookedAt) {
    struct stat here, there;
    if (::stat("/dev/shm", &there) != 0 || ::stat(dir.Path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    testing_support::TemporaryDirectory shm("/dev/shm");
    const SharedFolder shared(shm / "shared", dir / "secret");
    const auto putBoth = [&] {
        ::unlink((shared / "file").c_str());
        ::unlink((shared / "link").c_str());
        WriteText(shared / "file", "public");
        ASSERT_EQ(::symlink(shared.secret.c_str(), (shared / "link").c_str()), 0);
    };
    putBoth();
    const std::string moved = dir / "moved";
    bool copied = false;
    EXPECT_EQ(RoundsThatLeaked(
                  shared.path, "file", "link", 100,
                  [&](int) {
                      ::unlink(moved.c_str());
                      MoveFileExW((shared / "file").c_str(), moved.c_str(),
                                  MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING);
                      copied = copied || (fs::is_regular_file(fs::symlink_status(moved)) &&
                                          ReadText(moved) == "public");
                      putBoth();
                  },
                  [&] {
                      return fs::is_regular_file(fs::symlink_status(moved)) &&
                             ReadText(moved) != "public";
                  },
                  [] {}),
              0);
    EXPECT_TRUE(copied);
}

TEST_F(FileApi, DirectoriesAreCreatedAndRemovedWithWindowsCodes) {
    std::string folder = dir / "folder";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW((dir / "a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    WriteText(folder + "/file.txt", "x");
    EXPECT_FALSE(RemoveDirectoryW(folder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryW((folder + "/file.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileW(folder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(DeleteFileW((folder + "/file.txt").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FileApi, DirectoryWithASecurityDescriptorGetsOnlyTheOwnersAccess) {
    SECURITY_DESCRIPTOR descriptor{};
    DWORD size = sizeof descriptor.ownerSid;
    ASSERT_TRUE(
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, descriptor.ownerSid, &size));
    descriptor.dacl.entries.push_back({::geteuid(), GENERIC_ALL, NO_INHERITANCE});
    SECURITY_ATTRIBUTES security;
    security.lpSecurityDescriptor = &descriptor;
    std::string folder = dir / "private";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), &security));
    struct stat status;
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST_F(FileApi, AFileMadeWithASecurityDescriptorNeverHasGroupOrOtherAccess) {
    const mode_t previousMask = ::umask(0); // the default would give everyone access
    auto modeOf = [](const std::string& path) {
        struct stat status;
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_mode & 07777;
    };
    SECURITY_DESCRIPTOR ownerOnly{};
    ownerOnly.dacl.entries.push_back({::geteuid(), GENERIC_ALL, NO_INHERITANCE});
    SECURITY_DESCRIPTOR noOne{};
    SECURITY_ATTRIBUTES security;
    const struct Case {
        const char* name;
        DWORD disposition;
        const SECURITY_DESCRIPTOR* descriptor;
        mode_t expected;
    } cases[] = {
        {"new", CREATE_NEW, &ownerOnly, 0600},   {"always", CREATE_ALWAYS, &ownerOnly, 0600},
        {"open", OPEN_ALWAYS, &ownerOnly, 0600}, {"denied", CREATE_NEW, &noOne, 0},
        {"plain", CREATE_NEW, nullptr, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        security.lpSecurityDescriptor = c.descriptor;
        HANDLE handle = CreateFileW((dir / c.name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    &security, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(handle, "x", 1, &written, nullptr)); // the handle still writes
        EXPECT_TRUE(CloseHandle(handle));
        EXPECT_EQ(modeOf(dir / c.name), c.expected);
    }
    // An existing file keeps its own access.
    security.lpSecurityDescriptor = &ownerOnly;
    ASSERT_TRUE(CloseHandle(CreateFileW((dir / "plain").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        &security, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    EXPECT_EQ(modeOf(dir / "plain"), 0666u);
    ::umask(previousMask);
}

TEST_F(FileApi, FileHandlesCloseOnceThroughTheHandleTable) {
    HANDLE handle = OpenForWriting(dir / "file.txt", CREATE_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD count = 0;
    EXPECT_FALSE(WriteFile(handle, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileApi, CopyKeepsContentsModeAndTimeAndRefusesAnExistingTarget) {
    std::string source = dir / "source.txt", target = dir / "target.txt";
    WriteText(source, "contents");
    fs::permissions(source, fs::perms::owner_read);
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), old, 0), 0);

    ASSERT_TRUE(CopyFileW(source.c_str(), target.c_str(), true));
    EXPECT_EQ(ReadText(target), "contents");
    EXPECT_TRUE(IsReadOnly(target));
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);

    EXPECT_FALSE(CopyFileW(source.c_str(), target.c_str(), true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_FALSE(CopyFileW(source.c_str(), target.c_str(), false));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileW((dir / "absent").c_str(), (dir / "other").c_str(), true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST_F(FileApi, ExecutableFilesRunForWhoeverMayReadThem) {
    struct Case {
        mode_t before;
        mode_t after;
    } cases[] = {{0600, 0700}, {0644, 0755}, {0640, 0750},
                 {0400, 0500}, {0755, 0755}, {0200, 0200}};
    for (const auto& c : cases) {
        const std::string path = dir / "program.exe";
        WriteText(path, "#!/bin/sh\n");
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        EXPECT_TRUE(SetFileExecutable(path.c_str())) << std::oct << c.before;
        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after) << std::oct << c.before;
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        fs::remove(path);
    }

    // A link is refused and its target left alone; a folder and a missing file are refused.
    const std::string target = dir / "target";
    WriteText(target, "x");
    ::chmod(target.c_str(), 0600);
    fs::create_symlink(target, dir / "link.exe");
    EXPECT_FALSE(SetFileExecutable((dir / "link.exe").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir / "folder.exe");
    EXPECT_FALSE(SetFileExecutable((dir / "folder.exe").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetFileExecutable((dir / "missing.exe").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileApi, AttributesSetThroughAHandleChangeTheFileItHolds) {
    const std::string path = dir / "file", moved = dir / "moved";
    WriteText(path, "x");
    HANDLE handle = OpenForReading(path);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The name now holds another file: the handle's file changes, not the name's.
    ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
    WriteText(path, "other");
    ASSERT_TRUE(SetFileAttributesByHandle(handle, FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(IsReadOnly(moved));
    EXPECT_FALSE(IsReadOnly(path));
    ASSERT_TRUE(SetFileAttributesByHandle(handle, FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(IsReadOnly(moved));
    CloseHandle(handle);
}

TEST_F(FileApi, SetFileTimeAppliesTimesFrom1601AndRefusesEarlierOnes) {
    std::string path = dir / "file.txt";
    WriteText(path, "x");
    HANDLE handle = OpenForWriting(path, OPEN_EXISTING);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    auto modified = [&] {
        struct stat status;
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return static_cast<std::int64_t>(status.st_mtim.tv_sec);
    };
    // 1960-01-01, before 1970 but representable: applied.
    const timespec early{-315619200, 0};
    FILETIME time = FileTimeFromTimespec(early);
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    EXPECT_EQ(modified(), -315619200);
    // A time before 1601 has the high bit set: refused, the file keeps its time.
    for (std::uint64_t ticks : {std::uint64_t{1} << 63, ~std::uint64_t{0} - 10'000'000}) {
        time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        EXPECT_FALSE(SetFileTime(handle, nullptr, nullptr, &time));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(SetFileTime(handle, nullptr, &time, nullptr));
        EXPECT_EQ(modified(), -315619200);
    }
    ASSERT_TRUE(CloseHandle(handle));
}

TEST_F(FileApi, CopyOntoTheSourceItselfIsRefusedAndLosesNothing) {
    std::string source = dir / "source.txt";
    WriteText(source, "contents");
    fs::create_directory(dir / "sub");
    fs::create_hard_link(source, dir / "sub/hard-link");
    for (const std::string& target :
         {source, dir.Path() + "/./source.txt", dir / "sub/../source.txt", dir / "sub/hard-link"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(CopyFileW(source.c_str(), target.c_str(), false));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(ReadText(source), "contents");
    }
    // A link in the target's place is replaced, never written through.
    fs::create_symlink(source, dir / "link");
    ASSERT_TRUE(CopyFileW(source.c_str(), (dir / "link").c_str(), false));
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadText(dir / "link"), "contents");
    EXPECT_EQ(ReadText(source), "contents");
}

// Over an existing target the copy is written beside it and renamed over it once whole: a copy
// that fails, at its start or with its bytes written, leaves the old file and nothing else.
TEST_F(FileApi, ACopyOverATargetReplacesItOnlyOnceWhole) {
    const std::string source = dir / "source", target = dir / "target";
    WriteText(source, std::string(100000, 's'));
    ::chmod(source.c_str(), 0640);
    WriteText(target, "old");
    ::chmod(target.c_str(), 0600);
    for (const char* operation : {"CopyFileW", "WriteFile"}) {
        SCOPED_TRACE(operation);
        FailNextCall(operation, ERROR_DISK_FULL);
        EXPECT_FALSE(CopyFileW(source.c_str(), target.c_str(), FALSE));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        EXPECT_EQ(ReadText(target), "old");
        EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);
    }
    HANDLE reader = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(ReadText(target), std::string(100000, 's'));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);
    // A reader of the old file keeps reading the old file.
    char old[4] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(reader, old, 3, &read, nullptr));
    EXPECT_STREQ(old, "old");
    CloseHandle(reader);
}

TEST_F(FileApi, FileInformationIdentifiesAFileWhateverPathReachesIt) {
    std::string first = dir / "first", second = dir / "second";
    WriteText(first, "12345");
    WriteText(second, "x");
    fs::create_hard_link(first, dir / "hard-link");
    auto informationOf = [](const std::string& path) {
        BY_HANDLE_FILE_INFORMATION information;
        HANDLE file = OpenForReading(path);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
        EXPECT_TRUE(GetFileInformationByHandle(file, &information));
        CloseHandle(file);
        return information;
    };
    auto same = [](const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
        return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
               a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    };
    auto information = informationOf(first);
    EXPECT_EQ(information.nFileSizeLow, 5u);
    EXPECT_EQ(information.nNumberOfLinks, 2u);
    EXPECT_EQ(information.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(same(information, informationOf(dir / "hard-link")));
    EXPECT_TRUE(same(information, informationOf(dir.Path() + "/./first")));
    EXPECT_FALSE(same(information, informationOf(second)));

    // The final path tells the hard links of one file apart, and one file's spellings not.
    auto finalPathOf = [](const std::string& path) {
        HANDLE file = OpenForReading(path);
        std::string finalPath = GetFinalPathNameByHandleW(file);
        CloseHandle(file);
        return finalPath;
    };
    std::string canonical = fs::canonical(first);
    EXPECT_EQ(finalPathOf(first), canonical);
    EXPECT_EQ(finalPathOf(dir.Path() + "/./first"), canonical);
    EXPECT_EQ(finalPathOf(dir / "hard-link"), fs::canonical(dir / "hard-link").string());
    EXPECT_EQ(GetFinalPathNameByHandleW(INVALID_HANDLE_VALUE), "");

    BY_HANDLE_FILE_INFORMATION unused;
    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &unused));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileApi, MoveFollowsTheWindowsReplaceRules) {
    std::string source = dir / "source.txt", target = dir / "target.txt";
    WriteText(source, "new");
    WriteText(target, "old");
    fs::create_directory(dir / "folder");

    EXPECT_FALSE(MoveFileExW(source.c_str(), target.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(MoveFileExW(source.c_str(), (dir / "folder").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    fs::permissions(target, fs::perms::owner_read);
    EXPECT_FALSE(MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText(target), "old");

    fs::permissions(target, fs::perms::owner_all);
    ASSERT_TRUE(MoveFileExW(source.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_FALSE(fs::exists(source));
    EXPECT_FALSE(MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileApi, MoveOntoAnotherNameOfTheSameFile) {
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir.Path(), dir / "sub/alias");
    struct Case {
        const char* target;
        bool hardLink;    // the target is a second name of the source's file
        bool sourceStays; // the target is the source's own name, spelt otherwise
    } cases[] = {
        {"other-name", true, false},       {"sub/hard-link", true, false},
        {"./source", false, true},         {"sub/../source", false, true},
        {"sub/alias/source", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        WriteText(dir / "source", "moved");
        if (c.hardLink)
            fs::create_hard_link(dir / "source", dir / c.target);
        ASSERT_TRUE(MoveFileExW((dir / "source").c_str(), (dir / c.target).c_str(),
                                MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(fs::exists(dir / "source"), c.sourceStays);
        EXPECT_EQ(ReadText(dir / c.target), "moved");
        EXPECT_EQ(fs::hard_link_count(dir / c.target), 1u);
        fs::remove(dir / c.target);
    }
}

constexpr DWORD readWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenShared(const std::string& path, DWORD access, DWORD share,
                  DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

TEST_F(FileApi, ShareModesRefuseWhatAHolderDoesNotShare) {
    struct Open {
        DWORD access;
        DWORD share;
    };
    struct Case {
        const char* name;
        Open held;
        Open second;
        bool allowed;
    } cases[] = {
        {"a second writer", {readWrite, FILE_SHARE_READ}, {readWrite, FILE_SHARE_READ}, false},
        {"a reader that denies the holder's writing",
         {readWrite, FILE_SHARE_READ},
         {GENERIC_READ, FILE_SHARE_READ},
         false},
        {"a reader that lets writers in",
         {readWrite, FILE_SHARE_READ},
         {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
         true},
        {"two readers", {GENERIC_READ, FILE_SHARE_READ}, {GENERIC_READ, FILE_SHARE_READ}, true},
        {"a writer where the reader lets writers in",
         {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
         {GENERIC_WRITE, FILE_SHARE_READ},
         true},
        {"a writer where the reader does not",
         {GENERIC_READ, FILE_SHARE_READ},
         {GENERIC_WRITE, shareAll},
         false},
        {"a reader of a file held exclusively", {GENERIC_READ, 0}, {GENERIC_READ, shareAll}, false},
        {"an appender where the writer shares only reading",
         {readWrite, FILE_SHARE_READ},
         {GENERIC_READ | FILE_APPEND_DATA, shareAll},
         false},
        {"an open for attributes only", {readWrite, 0}, {0, 0}, true},
    };
    const std::string path = dir / "shared.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(path, "kept");
        HANDLE held = OpenShared(path, c.held.access, c.held.share);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // Asking to truncate never truncates a file it may not open.
        HANDLE second =
            OpenShared(path, c.second.access, c.second.share,
                       (c.second.access & GENERIC_WRITE) ? CREATE_ALWAYS : OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
            EXPECT_EQ(ReadText(path), "kept");
        } else {
            CloseHandle(second);
        }
        ASSERT_TRUE(CloseHandle(held));
        second = OpenShared(path, c.second.access, c.second.share);
        EXPECT_NE(second, INVALID_HANDLE_VALUE) << "the holder's close ends its claim";
        CloseHandle(second);
    }
}

TEST_F(FileApi, AFileHeldWithoutSharingIsNeitherDeletedMovedNorCopied) {
    const std::string held = dir / "held.log", other = dir / "other.log";
    struct Case {
        const char* name;
        std::function<BOOL()> change;
    } cases[] = {
        {"delete", [&] { return DeleteFileW(held.c_str()); }},
        {"move away", [&] { return MoveFileExW(held.c_str(), (dir / "moved").c_str(), 0); }},
        {"move over it",
         [&] { return MoveFileExW(other.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING); }},
        {"copy from it", [&] { return CopyFileW(held.c_str(), (dir / "copy").c_str(), TRUE); }},
        {"copy over it", [&] { return CopyFileW(other.c_str(), held.c_str(), FALSE); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(held, "held");
        WriteText(other, "other");
        HANDLE writer = OpenShared(held, readWrite, FILE_SHARE_READ);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(c.change());
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(ReadText(held), "held");
        EXPECT_EQ(ReadText(other), "other");
        ASSERT_TRUE(CloseHandle(writer));
        EXPECT_TRUE(c.change()) << "once the writer is gone";
        fs::remove(dir / "copy");
        fs::remove(dir / "moved");
    }
    // A holder that shares deletion lets the file be deleted and moved.
    WriteText(held, "held");
    HANDLE sharing = OpenShared(held, readWrite, FILE_SHARE_READ | FILE_SHARE_DELETE);
    EXPECT_TRUE(MoveFileExW(held.c_str(), other.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(DeleteFileW(other.c_str()));
    CloseHandle(sharing);
}

TEST_F(FileApi, ExchangeGivesTwoEntriesEachOthersNames) {
    fs::create_directory(dir / "new");
    WriteText(dir / "new/file", "new");
    fs::create_directory(dir / "old");
    WriteText(dir / "old/file", "old");
    WriteText(dir / "plain", "plain");

    ASSERT_TRUE(ExchangeNames((dir / "new").c_str(), (dir / "old").c_str(), 0));
    EXPECT_EQ(ReadText(dir / "old/file"), "new");
    EXPECT_EQ(ReadText(dir / "new/file"), "old");
    ASSERT_TRUE(
        ExchangeNames((dir / "plain").c_str(), (dir / "new").c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadText(dir / "new"), "plain");
    EXPECT_EQ(ReadText(dir / "plain/file"), "old");

    EXPECT_FALSE(ExchangeNames((dir / "missing").c_str(), (dir / "new").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(ExchangeNames((dir / "new").c_str(), (dir / "none/missing").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    FailNextCall("ExchangeNames", ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(ExchangeNames((dir / "plain").c_str(), (dir / "new").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(ReadText(dir / "new"), "plain");
}

TEST_F(FileApi, MoveAcrossFileSystemsCopiesWhenAllowed) {
    struct statfs shm;
    struct stat here, there;
    if (::statfs("/dev/shm", &shm) != 0 || ::stat("/dev/shm", &there) != 0 ||
        ::stat(dir.Path().c_str(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    std::string source = "/dev/shm/zel-move-" + std::to_string(::getpid());
    std::string target = dir / "moved.txt";
    WriteText(source, "across");
    ASSERT_EQ(::chmod(source.c_str(), 0751), 0);
    timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    WriteText(target, "replaced");
    EXPECT_FALSE(MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    ASSERT_TRUE(MoveFileExW(source.c_str(), target.c_str(),
                            MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText(target), "across");
    EXPECT_FALSE(fs::exists(source));
    // The copy keeps mode and last-write time, and nothing is left beside it.
    struct stat moved;
    ASSERT_EQ(::stat(target.c_str(), &moved), 0);
    EXPECT_EQ(moved.st_mode & 07777, 0751u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(FileApi, TemporaryNamesUseThreeCharactersOfThePrefixAndCreateTheFile) {
    std::string first, second;
    unsigned number = GetTempFileNameW(dir.Path().c_str(), "tavrin", 0, first);
    ASSERT_NE(number, 0u);
    ASSERT_NE(GetTempFileNameW(dir.Path().c_str(), "tavrin", 0, second), 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(dir.Path()));
    EXPECT_EQ(fs::path(first).filename().string().substr(0, 3), "tav");
    EXPECT_EQ(fs::path(first).extension(), ".tmp");
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::file_size(first), 0u);

    EXPECT_EQ(GetTempFileNameW((dir / "absent").c_str(), "tav", 0, first), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(FileApi, FailureHookReachesEveryCall) {
    std::string path = dir / "file.txt";
    WriteText(path, "x");
    HANDLE handle = OpenForWriting(path, OPEN_EXISTING);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    char buffer[4];
    DWORD count = 0;
    std::int64_t size = 0;
    BY_HANDLE_FILE_INFORMATION information;
    std::string name;
    struct Case {
        const char* operation;
        std::function<bool()> call;
    } cases[] = {
        {"ReadFile", [&] { return ReadFile(handle, buffer, 1, &count, nullptr); }},
        {"WriteFile", [&] { return WriteFile(handle, "y", 1, &count, nullptr); }},
        {"FlushFileBuffers", [&] { return FlushFileBuffers(handle); }},
        {"GetFileSizeEx", [&] { return GetFileSizeEx(handle, &size); }},
        {"GetFileInformationByHandle",
         [&] { return GetFileInformationByHandle(handle, &information); }},
        {"GetFinalPathNameByHandleW", [&] { return !GetFinalPathNameByHandleW(handle).empty(); }},
        {"SetEndOfFile", [&] { return SetEndOfFile(handle); }},
        {"SetFileTime", [&] { return SetFileTime(handle, nullptr, nullptr, nullptr); }},
        {"DeleteFileW", [&] { return DeleteFileW(path.c_str()); }},
        {"SetFileAttributesW", [&] { return SetFileAttributesW(path.c_str(), 0); }},
        {"SetFileAttributesByHandle", [&] { return SetFileAttributesByHandle(handle, 0); }},
        {"CreateDirectoryW", [&] { return CreateDirectoryW((dir / "d").c_str(), nullptr); }},
        {"MoveFileExW", [&] { return MoveFileExW(path.c_str(), (dir / "m").c_str(), 0); }},
        {"CopyFileW", [&] { return CopyFileW(path.c_str(), (dir / "c").c_str(), true); }},
        {"SetFileExecutable", [&] { return SetFileExecutable(path.c_str()); }},
        {"GetTempFileNameW",
         [&] { return GetTempFileNameW(dir.Path().c_str(), "t", 0, name) != 0; }},
    };
    for (const auto& c : cases) {
        FailNextCall(c.operation, ERROR_LOCK_VIOLATION);
        EXPECT_FALSE(c.call()) << c.operation;
        EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION) << c.operation;
    }
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(dir / "d"));
    ASSERT_TRUE(CloseHandle(handle));
}

} // namespace
