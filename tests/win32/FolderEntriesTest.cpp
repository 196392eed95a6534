#include "win32/FolderEntries.h"

#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "support/UnusualEntries.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/FileMarks.h"
#include "win32/Security.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace win32;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where an open folder is: its device and inode, as GetFileInformationByHandle gives them.
std::pair<DWORD, std::uint64_t> IdentityOf(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_TRUE(GetFileInformationByHandle(folder, &information));
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// A tree with a folder, a file, and links planted inside it that lead outside.
class FolderEntries : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(outside / "folder");
        std::ofstream(outside / "file") << "outside";
        fs::create_directories(tree / "a/b");
        std::ofstream(tree / "a/file") << "inside";
        fs::create_directory_symlink(outside / "folder", tree / "linked");
        fs::create_symlink(outside / "file", tree / "a/file-link");
        folder_ = OpenFolderBelowW(nullptr, tree.c_str(), FALSE);
        ASSERT_NE(folder_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(folder_);
        ClearInjectedFailures();
    }
    // The folder below the tree, or the Win32 code of the refusal.
    DWORD OpenBelow(const char* relative, BOOL create) {
        HANDLE below = OpenFolderBelowW(folder_, relative, create);
        if (below == INVALID_HANDLE_VALUE)
            return GetLastError();
        CloseHandle(below);
        return ERROR_SUCCESS;
    }

    testing_support::TemporaryDirectory scratch;
    fs::path outside = fs::path(scratch.Path()) / "outside";
    fs::path tree = fs::path(scratch.Path()) / "tree";
    HANDLE folder_ = INVALID_HANDLE_VALUE;
};

TEST_F(FolderEntries, EntriesAreOpenedAsThemselvesAndFoldersListed) {
    struct Case {
        const char* name;
        DWORD attributes; // 0: refused with `code`
        DWORD code;
    } cases[] = {
        {"a", FILE_ATTRIBUTE_DIRECTORY, 0},  {"linked", FILE_ATTRIBUTE_REPARSE_POINT, 0},
        {"absent", 0, ERROR_FILE_NOT_FOUND}, {"a/file", 0, ERROR_INVALID_NAME},
        {"..", 0, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE entry = OpenEntryW(folder_, c.name);
        if (c.attributes == 0) {
            EXPECT_EQ(entry, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.code);
            continue;
        }
        ASSERT_NE(entry, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION information;
        ASSERT_TRUE(GetFileInformationByHandle(entry, &information));
        EXPECT_EQ(information.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY, c.attributes);
        CloseHandle(entry);
    }
    std::ofstream(tree / "a/c\\d") << "a name no path can spell";
    HANDLE a = OpenEntryW(folder_, "a");
    std::vector<ListedEntry> entries;
    ASSERT_TRUE(ListFolderW(a, entries));
    std::vector<std::string> names;
    for (const ListedEntry& entry : entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c\\d", "file", "file-link"}));
    CloseHandle(a);
}

// An application ported from Windows that joins paths by hand leaves names holding a '\'. A
// listing gives them, and the calls that act on a listed entry reach that very entry, never a
// path through it; a name to make must still be one a path can spell.
TEST_F(FolderEntries, NamesHoldingABackslashAreListedAndActedOnButNeverMade) {
    std::ofstream(tree / "sessions\\abc") << "session";
    fs::create_directory(tree / "cache\\tmp");
    fs::create_directory(tree / "..\\outside-named");
    std::ofstream(tree / "a\\file") << "same name as a path to a/file";

    std::vector<ListedEntry> entries;
    ASSERT_TRUE(ListFolderW(folder_, entries));
    std::map<std::string, bool> listed;
    for (const ListedEntry& entry : entries)
        listed[entry.name] = entry.mayBeFolder;
    EXPECT_EQ(listed, (std::map<std::string, bool>{{"a", true},
                                                   {"linked", false},
                                                   {"sessions\\abc", false},
                                                   {"cache\\tmp", true},
                                                   {"..\\outside-named", true},
                                                   {"a\\file", false}}));

    HANDLE opened = OpenEntryW(folder_, "cache\\tmp");
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION information;
    ASSERT_TRUE(GetFileInformationByHandle(opened, &information));
    EXPECT_EQ(information.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(opened);

    EXPECT_TRUE(DeleteFileInFolderW(folder_, "a\\file"));
    EXPECT_TRUE(DeleteFileInFolderW(folder_, "sessions\\abc"));
    EXPECT_TRUE(RemoveDirectoryInFolderW(folder_, "cache\\tmp"));
    EXPECT_TRUE(RemoveDirectoryInFolderW(folder_, "..\\outside-named"));
    EXPECT_EQ(ReadText(tree / "a/file"), "inside");
    EXPECT_TRUE(fs::is_directory(outside / "folder"));
    EXPECT_EQ(ReadText(outside / "file"), "outside");
    EXPECT_FALSE(fs::exists(tree / "sessions\\abc"));

    EXPECT_EQ(CreateFileInFolderW(folder_, "new\\name", GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(OpenFileInFolderW(folder_, "new\\name", FILE_APPEND_DATA, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(OpenEntryW(folder_, "a/file"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

// A folder where a file system is mounted, by a bind mount on the same file system or as a
// file system of its own, is described as Windows describes a mounted folder: a folder that is
// a reparse point. The folder above it, and a folder on the mounted volume, are plain folders.
TEST_F(FolderEntries, AMountPointIsAFolderThatIsAReparsePoint) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    fs::create_directories(outside / "volume/inner");
    fs::create_directories(tree / "bound");
    fs::create_directories(tree / "tmpfs");
    const testing_support::ScopedMount bound(outside / "volume", tree / "bound");
    const testing_support::ScopedMount tmpfs("", tree / "tmpfs");
    fs::create_directories(tree / "tmpfs/inner");
    // A folder opened before the namespace was entered still sees the machine's mounts.
    CloseHandle(folder_);
    folder_ = OpenFolderBelowW(nullptr, tree.c_str(), FALSE);
    struct Case {
        const char* name;
        DWORD attributes;
    } cases[] = {
        {"bound", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
        {"tmpfs", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
        {"a", FILE_ATTRIBUTE_DIRECTORY},
        {"linked", FILE_ATTRIBUTE_REPARSE_POINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE entry = OpenEntryW(folder_, c.name);
        ASSERT_NE(entry, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION information;
        ASSERT_TRUE(GetFileInformationByHandle(entry, &information));
        EXPECT_EQ(information.dwFileAttributes, c.attributes);
        if (c.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            HANDLE inner = OpenEntryW(entry, c.name[0] == 'a' ? "b" : "inner");
            ASSERT_NE(inner, INVALID_HANDLE_VALUE);
            ASSERT_TRUE(GetFileInformationByHandle(inner, &information));
            EXPECT_EQ(information.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
            CloseHandle(inner);
        }
        CloseHandle(entry);
    }
}

TEST_F(FolderEntries, FoldersBelowAreReachedWithoutPassingALink) {
    struct Case {
        const char* relative;
        BOOL create;
        DWORD code;
    } cases[] = {
        {"a/b", FALSE, ERROR_SUCCESS},
        {"a\\b\\", FALSE, ERROR_SUCCESS},
        {"linked", FALSE, ERROR_STOPPED_ON_SYMLINK},
        {"linked/deeper", TRUE, ERROR_STOPPED_ON_SYMLINK},
        {"a/absent", FALSE, ERROR_PATH_NOT_FOUND},
        {"a/file", FALSE, ERROR_DIRECTORY},
        {"a/file/x", TRUE, ERROR_DIRECTORY},
        {"a/../a", FALSE, ERROR_INVALID_NAME},
        {"new/chain/made", TRUE, ERROR_SUCCESS},
        {"linked", TRUE, ERROR_SUCCESS}, // the last name's link gives way to a folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenBelow(c.relative, c.create), c.code) << c.relative;
    EXPECT_TRUE(fs::is_directory(tree / "new/chain/made"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(tree / "linked")));
    EXPECT_EQ(fs::directory_iterator(outside / "folder"), fs::directory_iterator());
}

TEST_F(FolderEntries, ANewFileReplacesWhatHeldItsNameAndNeverWritesThroughIt) {
    fs::create_hard_link(outside / "file", tree / "hard");
    fs::create_symlink(outside / "made", tree / "dangling");
    std::ofstream(tree / "plain") << "old";
    for (const char* name : {"hard", "dangling", "plain", "fresh"}) {
        SCOPED_TRACE(name);
        HANDLE file = CreateFileInFolderW(folder_, name, GENERIC_READ | GENERIC_WRITE, 0);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, "new", 3, &written, nullptr));
        CloseHandle(file);
        EXPECT_FALSE(fs::is_symlink(tree / name));
        EXPECT_EQ(fs::hard_link_count(tree / name), 1u);
        EXPECT_EQ(ReadText(tree / name), "new");
    }
    EXPECT_EQ(ReadText(outside / "file"), "outside");
    EXPECT_FALSE(fs::exists(outside / "made"));

    // What may not be replaced.
    std::ofstream(tree / "locked") << "locked";
    fs::permissions(tree / "locked", fs::perms::owner_read);
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    HANDLE holder = CreateFileW((tree / "plain").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    struct Refusal {
        const char* name;
        DWORD code;
    } refusals[] = {{"a", ERROR_ACCESS_DENIED},
                    {"locked", ERROR_ACCESS_DENIED},
                    {"pipe", ERROR_ACCESS_DENIED},
                    {"plain", ERROR_SHARING_VIOLATION},
                    {"a/file", ERROR_INVALID_NAME}};
    for (const auto& r : refusals) {
        EXPECT_EQ(CreateFileInFolderW(folder_, r.name, GENERIC_WRITE, 0), INVALID_HANDLE_VALUE)
            << r.name;
        EXPECT_EQ(GetLastError(), r.code) << r.name;
    }
    EXPECT_EQ(ReadText(tree / "plain"), "new");
    CloseHandle(holder);
}

TEST_F(FolderEntries, AFileToAppendToIsKeptOnlyWhenTheNameIsItsOwn) {
    fs::create_hard_link(outside / "file", tree / "hard");
    fs::create_symlink(outside / "file", tree / "link");
    fs::create_symlink(outside / "made", tree / "dangling");
    std::ofstream(tree / "plain") << "old ";
    struct Case {
        const char* name;
        DWORD lastError;
        const char* content;
    } cases[] = {
        {"plain", ERROR_ALREADY_EXISTS, "old new"},
        {"fresh", ERROR_SUCCESS, "new"},
        {"link", ERROR_SUCCESS, "new"},
        {"dangling", ERROR_SUCCESS, "new"},
        {"hard", ERROR_SUCCESS, "new"},
        {"linked", ERROR_SUCCESS, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE file =
            OpenFileInFolderW(folder_, c.name, GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.lastError);
        // The offset is ignored: an appending handle writes at the end.
        DWORD written = 0;
        OVERLAPPED start = OverlappedAt(0);
        ASSERT_TRUE(WriteFile(file, "new", 3, &written, &start));
        CloseHandle(file);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tree / c.name)));
        EXPECT_EQ(fs::hard_link_count(tree / c.name), 1u);
        EXPECT_EQ(ReadText(tree / c.name), c.content);
    }
    EXPECT_EQ(ReadText(outside / "file"), "outside");
    EXPECT_FALSE(fs::exists(outside / "made"));
    EXPECT_EQ(fs::directory_iterator(outside / "folder"), fs::directory_iterator());

    std::ofstream(tree / "locked") << "locked";
    fs::permissions(tree / "locked", fs::perms::owner_read);
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    HANDLE writer =
        CreateFileW((tree / "plain").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    struct Refusal {
        const char* name;
        DWORD access;
        DWORD code;
    } refusals[] = {{"a", FILE_APPEND_DATA, ERROR_ACCESS_DENIED},
                    {"locked", FILE_APPEND_DATA, ERROR_ACCESS_DENIED},
                    {"pipe", FILE_APPEND_DATA, ERROR_ACCESS_DENIED},
                    {"plain", GENERIC_READ | FILE_APPEND_DATA, ERROR_SHARING_VIOLATION},
                    {"a/file", FILE_APPEND_DATA, ERROR_INVALID_NAME},
                    {"plain", GENERIC_READ, ERROR_INVALID_PARAMETER}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(OpenFileInFolderW(folder_, r.name, r.access, FILE_SHARE_READ),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), r.code);
    }
    CloseHandle(writer);
    EXPECT_EQ(ReadText(tree / "plain"), "old new");
    EXPECT_EQ(ReadText(tree / "locked"), "locked");
}

TEST_F(FolderEntries, DeletingRemovesALinkAndRefusesAHeldFile) {
    HANDLE a = OpenFolderBelowW(folder_, "a", FALSE);
    ASSERT_TRUE(DeleteFileInFolderW(a, "file-link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "a/file-link")));
    EXPECT_EQ(ReadText(outside / "file"), "outside");

    HANDLE holder = CreateFileW((tree / "a/file").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_FALSE(DeleteFileInFolderW(a, "file"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(holder);
    EXPECT_TRUE(DeleteFileInFolderW(a, "file"));
    EXPECT_FALSE(DeleteFileInFolderW(a, "b"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(a);
}

// What an application leaves in its folder is deleted whatever it is, but a folder; a new file
// still never replaces a pipe or a device.
TEST_F(FolderEntries, DeletingTakesEveryKindOfEntryButAFolder) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        DWORD code;
    } cases[] = {
        {"pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         ERROR_SUCCESS},
        {"socket", [](const fs::path& path) { testing_support::MakeSocketFile(path); },
         ERROR_SUCCESS},
        // Only root makes device nodes (elsewhere the case is passed over); a tree's owner may
        // find one all the same.
        {"device",
         [](const fs::path& path) { ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)); },
         ERROR_SUCCESS},
        {"read-only pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0444), 0); },
         ERROR_ACCESS_DENIED},
        {"folder", [](const fs::path& path) { fs::create_directory(path); }, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = tree / c.name;
        c.make(path);
        if (!fs::exists(fs::symlink_status(path)))
            continue;
        if (c.code == ERROR_SUCCESS) {
            EXPECT_EQ(CreateFileInFolderW(folder_, c.name, GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        }
        EXPECT_EQ(DeleteFileInFolderW(folder_, c.name), c.code == ERROR_SUCCESS);
        EXPECT_EQ(c.code == ERROR_SUCCESS ? ERROR_SUCCESS : GetLastError(), c.code);
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), c.code != ERROR_SUCCESS);
    }
}

TEST_F(FolderEntries, AListingTellsWhichNamesWereFolders) {
    std::ofstream(tree / "file") << "inside";
    testing_support::MakeSocketFile(tree / "socket");
    std::vector<ListedEntry> entries;
    ASSERT_TRUE(ListFolderW(folder_, entries));
    std::map<std::string, bool> listed;
    for (const ListedEntry& entry : entries)
        listed[entry.name] = entry.mayBeFolder;
    // A link to a folder is no folder of the tree's.
    EXPECT_EQ(listed, (std::map<std::string, bool>{
                          {"a", true}, {"file", false}, {"linked", false}, {"socket", false}}));
}

// Each name comes with the index of its file, as GetFileInformationByHandle gives it once the
// entry is opened: two hard links share one, and a renamed file keeps its own.
TEST_F(FolderEntries, AListingGivesTheIndexOfEachNamesFile) {
    std::ofstream(tree / "file") << "inside";
    fs::create_hard_link(tree / "file", tree / "hard");
    auto listedIndexes = [&] {
        std::vector<ListedEntry> entries;
        EXPECT_TRUE(ListFolderW(folder_, entries));
        std::map<std::string, std::uint64_t> indexes;
        for (const ListedEntry& entry : entries)
            indexes[entry.name] = entry.fileIndex;
        return indexes;
    };
    std::map<std::string, std::uint64_t> indexes = listedIndexes();
    for (const char* name : {"a", "file", "linked"}) {
        HANDLE entry = OpenEntryW(folder_, name);
        ASSERT_NE(entry, INVALID_HANDLE_VALUE);
        EXPECT_EQ(indexes[name], IdentityOf(entry).second) << name;
        CloseHandle(entry);
    }
    EXPECT_EQ(indexes["hard"], indexes["file"]);
    EXPECT_NE(indexes["a"], indexes["file"]);
    fs::rename(tree / "a", tree / "renamed");
    EXPECT_EQ(listedIndexes()["renamed"], indexes["a"]);
}

// The index of the entry `name` of `folder` as a listing gives it.
std::uint64_t ListedIndex(HANDLE folder, const std::string& name) {
    std::vector<ListedEntry> entries;
    EXPECT_TRUE(ListFolderW(folder, entries));
    for (const ListedEntry& entry : entries)
        if (entry.name == name)
            return entry.fileIndex;
    ADD_FAILURE() << name << " not listed";
    return 0;
}

// Deleting the file a listing gave, or removing the folder a walk holds open, takes it only while
// its name holds it: another entry at the name (the listed one renamed away, a new one made there)
// is not the one asked for, and a file there stays; an empty folder there may go in the listed
// folder's place, as may an entry put at the name right before the unlink, but the call then says
// that the one asked for was not taken, and it is still there. A file, a link and a folder alike.
TEST_F(FolderEntries, DeletingAListedEntryTakesOnlyTheOneListed) {
    struct Kind {
        const char* name;
        bool folder;
        std::function<void(const fs::path&)> make;
    } kinds[] = {
        {"file", false, [](const fs::path& path) { std::ofstream(path) << "x"; }},
        {"link", false, [&](const fs::path& path) { fs::create_symlink(outside / "file", path); }},
        {"folder", true, [](const fs::path& path) { fs::create_directory(path); }},
    };
    // Deletes `name` of the tree as the file listed there, or removes it as the folder it holds
    // now, whatever later stands at the name.
    struct Removal {
        std::uint64_t index;
        HANDLE held;
    };
    auto hold = [&](const Kind& kind, const std::string& name) {
        return Removal{ListedIndex(folder_, name),
                       kind.folder ? OpenEntryW(folder_, name.c_str()) : nullptr};
    };
    auto remove = [&](const Kind& kind, const std::string& name, const Removal& removal) {
        const BOOL removed = kind.folder
                                 ? RemoveDirectoryInFolderW(folder_, name.c_str(), removal.held)
                                 : DeleteFileInFolderW(folder_, name.c_str(), removal.index);
        const DWORD code = GetLastError();
        if (removal.held)
            CloseHandle(removal.held);
        SetLastError(code);
        return removed;
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const fs::path entry = tree / "entry";
        // The one listed at the name.
        kind.make(entry);
        EXPECT_TRUE(remove(kind, "entry", hold(kind, "entry")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));

        // Another at the name when the call looks.
        kind.make(entry);
        Removal listed = hold(kind, "entry");
        fs::rename(entry, tree / "away");
        kind.make(entry);
        EXPECT_FALSE(remove(kind, "entry", listed));
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(fs::exists(fs::symlink_status(entry)), !kind.folder);
        EXPECT_EQ(ListedIndex(folder_, "away"), listed.index);
        fs::remove(entry);

        // The listed one back at its name, and another put there right before the unlink.
        fs::rename(tree / "away", entry);
        listed = hold(kind, "entry");
        RunBeforeNextCall("SetFileInformationByHandle", [&] {
            fs::rename(entry, tree / "away");
            kind.make(entry);
        });
        EXPECT_FALSE(remove(kind, "entry", listed));
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(ListedIndex(folder_, "away"), listed.index);
        fs::remove(tree / "away");
        fs::remove(entry);

        // Another, a folder that is not empty, put there right before the unlink: refused for
        // what it is, which is not the one asked for.
        kind.make(entry);
        listed = hold(kind, "entry");
        RunBeforeNextCall("SetFileInformationByHandle", [&] {
            fs::rename(entry, tree / "away");
            fs::create_directories(entry / "full");
        });
        EXPECT_FALSE(remove(kind, "entry", listed));
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(ListedIndex(folder_, "away"), listed.index);
        EXPECT_TRUE(fs::exists(entry / "full"));
        fs::remove(tree / "away");
        fs::remove_all(entry);
    }
}

// On a union of layers (overlayfs) whose layers lie on two file systems, a listing gives a folder
// another number than the folder's own: the listing looks at each entry for its own, so the index
// of every name is the one its entry opened as itself gives.
TEST_F(FolderEntries, AListingGivesEachEntrysOwnIndexOnAUnionOfLayersToo) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    fs::create_directories(scratch / "lower-volume");
    const testing_support::ScopedMount lowerVolume("", scratch / "lower-volume");
    for (const char* folder :
         {"lower-volume/lower/from-lower", "upper/from-upper", "work", "union"})
        fs::create_directories(scratch / folder);
    std::ofstream(scratch / "lower-volume/lower/file-from-lower") << "x";
    std::ofstream(scratch / "upper/file-from-upper") << "x";
    const std::string options = "lowerdir=" + (scratch / "lower-volume/lower") +
                                ",upperdir=" + (scratch / "upper") +
                                ",workdir=" + (scratch / "work");
    const std::string merged = scratch / "union";
    if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "no union of layers here";
    HANDLE merge = OpenFolderBelowW(nullptr, merged.c_str(), FALSE);
    std::vector<ListedEntry> entries;
    ASSERT_TRUE(ListFolderW(merge, entries));
    EXPECT_EQ(entries.size(), 4u);
    for (const ListedEntry& entry : entries) {
        HANDLE opened = OpenEntryW(merge, entry.name.c_str());
        ASSERT_NE(opened, INVALID_HANDLE_VALUE);
        EXPECT_EQ(entry.fileIndex, IdentityOf(opened).second) << entry.name;
        CloseHandle(opened);
    }
    CloseHandle(merge);
    ::umount2(merged.c_str(), MNT_DETACH);
}

// A file system mounted on a folder, or bound onto a file, cannot go without an unmount, and what
// is mounted there is never replaced: deleting, removing and making a new file there are refused
// with 170 (in use), a read-only file too, and the volume keeps what it holds.
TEST_F(FolderEntries, AMountPointIsNeitherRemovedNorReplaced) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    fs::create_directories(outside / "volume");
    std::ofstream(outside / "volume/kept") << "volume";
    std::ofstream(outside / "bound-file") << "bound";
    std::ofstream(outside / "read-only") << "read-only";
    fs::permissions(outside / "read-only", fs::perms::owner_read);
    fs::create_directories(tree / "mounted");
    std::ofstream(tree / "file") << "underneath";
    std::ofstream(tree / "fixed") << "underneath";
    const testing_support::ScopedMount folder(outside / "volume", tree / "mounted");
    const testing_support::ScopedMount file(outside / "bound-file", tree / "file");
    const testing_support::ScopedMount fixed(outside / "read-only", tree / "fixed");
    CloseHandle(folder_);
    folder_ = OpenFolderBelowW(nullptr, tree.c_str(), FALSE);
    // Described as a file that is a reparse point: nothing a walk changes.
    for (const auto& [name, attributes] :
         {std::pair{"file", FILE_ATTRIBUTE_NORMAL}, std::pair{"fixed", FILE_ATTRIBUTE_READONLY}}) {
        HANDLE entry = OpenEntryW(folder_, name);
        BY_HANDLE_FILE_INFORMATION information;
        ASSERT_TRUE(GetFileInformationByHandle(entry, &information));
        EXPECT_EQ(information.dwFileAttributes, attributes | FILE_ATTRIBUTE_REPARSE_POINT) << name;
        CloseHandle(entry);
    }
    EXPECT_FALSE(RemoveDirectoryInFolderW(folder_, "mounted"));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    for (const char* name : {"mounted", "file", "fixed"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(DeleteFileInFolderW(folder_, name));
        EXPECT_EQ(GetLastError(), name[0] == 'm' ? ERROR_ACCESS_DENIED : ERROR_BUSY);
        // Whatever index the listing gave the folder or file beneath, whatever is held there.
        if (name[0] == 'm') {
            HANDLE mounted = OpenEntryW(folder_, name);
            EXPECT_FALSE(RemoveDirectoryInFolderW(folder_, name, mounted));
            EXPECT_EQ(GetLastError(), ERROR_BUSY);
            CloseHandle(mounted);
        } else {
            EXPECT_FALSE(DeleteFileInFolderW(folder_, name, ListedIndex(folder_, name)));
            EXPECT_EQ(GetLastError(), ERROR_BUSY);
        }
    }
    // A new file takes the place of no mount point, a mounted folder's neither.
    for (const char* name : {"mounted", "file", "fixed"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CreateFileInFolderW(folder_, name, GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_BUSY);
    }
    EXPECT_EQ(ReadText(tree / "mounted/kept"), "volume");
    EXPECT_EQ(ReadText(tree / "file"), "bound");
    EXPECT_EQ(ReadText(tree / "fixed"), "read-only");
}

// A file bound where a folder is looked for is in use rather than no folder: it becomes one only
// after an unmount, whether it is the last name or one on the way, and whether folders are to be
// made or not. A plain file there is still no folder, and a plain folder no new file's place.
TEST_F(FolderEntries, AFileBoundWhereAFolderShouldBeIsInUse) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    std::ofstream(outside / "bound-file") << "bound";
    std::ofstream(tree / "a/bound") << "underneath";
    const testing_support::ScopedMount file(outside / "bound-file", tree / "a/bound",
                                            testing_support::ScopedMount::Access::ReadOnly);
    CloseHandle(folder_);
    folder_ = OpenFolderBelowW(nullptr, tree.c_str(), FALSE);
    for (const BOOL create : {FALSE, TRUE}) {
        SCOPED_TRACE(create ? "made" : "opened");
        for (const char* relative : {"a/bound", "a/bound/x", "a/bound/x/y"})
            EXPECT_EQ(OpenBelow(relative, create), ERROR_BUSY) << relative;
        for (const char* relative : {"a/file", "a/file/x"})
            EXPECT_EQ(OpenBelow(relative, create), ERROR_DIRECTORY) << relative;
    }
    EXPECT_EQ(CreateFileInFolderW(folder_, "a", GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText(tree / "a/bound"), "bound");
    EXPECT_EQ(ReadText(outside / "bound-file"), "bound");
}

// Coming back up needs no handle of the folder above: ".." leads to where the folder is now,
// which the caller compares with where it came from.
TEST_F(FolderEntries, TheParentOfAnOpenFolderIsWhereItIsNow) {
    HANDLE a = OpenFolderBelowW(folder_, "a", FALSE);
    HANDLE b = OpenFolderBelowW(a, "b", FALSE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    HANDLE parent = OpenParentFolderW(b);
    ASSERT_NE(parent, INVALID_HANDLE_VALUE);
    EXPECT_EQ(IdentityOf(parent), IdentityOf(a));
    CloseHandle(parent);

    fs::rename(tree / "a/b", outside / "folder/b");
    HANDLE moved = OpenParentFolderW(b);
    HANDLE there = OpenFolderBelowW(nullptr, (outside / "folder").c_str(), FALSE);
    EXPECT_EQ(IdentityOf(moved), IdentityOf(there));
    EXPECT_NE(IdentityOf(moved), IdentityOf(a));
    for (HANDLE handle : {a, b, moved, there})
        CloseHandle(handle);
}

// A folder removed while open holds nothing, as it could go only once empty: its listing is
// empty, not a failure, whether it was removed before the listing or while its records were read
// (those read before are gone with it). ".." of it still leads to the folder it was in, and once
// that is removed too, that one lists as empty as well.
TEST_F(FolderEntries, AFolderRemovedWhileOpenListsAsEmpty) {
    struct Case {
        const char* what;
        const char* removedBefore; // the call of the stand-in
        bool aboveToo;             // the folder above removed as well
    } cases[] = {
        {"before the listing", "ListFolderW", false},
        {"while it is listed", "GetFileInformationByHandleEx", false},
        {"with the folder above", "ListFolderW", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path above = tree / "above";
        const fs::path gone = above / "gone";
        fs::create_directories(gone);
        // Long names, so that the records fill several reads.
        for (int i = 0; i < 400; ++i)
            std::ofstream(gone / (std::string(200, 'n') + std::to_string(i))) << "x";
        HANDLE held = OpenFolderBelowW(folder_, "above/gone", FALSE);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        RunBeforeNextCall(c.removedBefore, [&] { fs::remove_all(c.aboveToo ? above : gone); });
        std::vector<ListedEntry> entries = {{"stale"}};
        EXPECT_TRUE(ListFolderW(held, entries));
        EXPECT_TRUE(entries.empty()) << entries.size();
        EXPECT_FALSE(fs::exists(gone));

        HANDLE parent = OpenParentFolderW(held);
        ASSERT_NE(parent, INVALID_HANDLE_VALUE);
        EXPECT_EQ(fs::exists(above), !c.aboveToo);
        entries = {{"stale"}};
        EXPECT_TRUE(ListFolderW(parent, entries));
        EXPECT_TRUE(entries.empty()) << entries.size();
        HANDLE grandparent = OpenParentFolderW(parent);
        EXPECT_EQ(IdentityOf(grandparent), IdentityOf(folder_));
        for (HANDLE handle : {held, parent, grandparent})
            CloseHandle(handle);
        ClearInjectedFailures();
        fs::remove_all(above);
    }
}

TEST_F(FolderEntries, RemovingAFolderTakesItOrALinkInItsPlaceButNothingElse) {
    HANDLE a = OpenFolderBelowW(folder_, "a", FALSE);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    fs::create_directories(tree / "a/empty");
    fs::create_directories(tree / "a/locked");
    fs::permissions(tree / "a/locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory_symlink(outside / "folder", tree / "a/folder-link");
    std::ofstream(outside / "folder/kept") << "outside";
    struct Case {
        const char* name;
        DWORD code;
        bool remains;
    } cases[] = {
        {"b", ERROR_SUCCESS, false},           {"empty", ERROR_SUCCESS, false},
        {"folder-link", ERROR_SUCCESS, false}, // the link, not the folder it names
        {"file-link", ERROR_SUCCESS, false},   {"locked", ERROR_ACCESS_DENIED, true},
        {"file", ERROR_DIRECTORY, true},       {"absent", ERROR_FILE_NOT_FOUND, false},
        {"..", ERROR_INVALID_NAME, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemoveDirectoryInFolderW(a, c.name), c.code == ERROR_SUCCESS);
        EXPECT_EQ(c.code == ERROR_SUCCESS ? ERROR_SUCCESS : GetLastError(), c.code);
        EXPECT_EQ(fs::exists(fs::symlink_status(tree / "a" / c.name)), c.remains);
    }
    EXPECT_FALSE(RemoveDirectoryInFolderW(folder_, "a"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(ReadText(outside / "folder/kept"), "outside");
    EXPECT_EQ(ReadText(outside / "file"), "outside");
    CloseHandle(a);
}

// A path reached with no link followed: a link on the way stops it, the last name is opened as
// itself.
TEST_F(FolderEntries, AnEntryReachedWithoutLinksStopsAtALinkOnTheWay) {
    fs::create_directory_symlink(tree / "a", tree / "to-a");
    struct Case {
        fs::path path;
        DWORD code;       // of the refusal; 0: opened
        DWORD attributes; // of what was opened
    } cases[] = {
        {tree / "a/file", ERROR_SUCCESS, FILE_ATTRIBUTE_NORMAL},
        {tree / "a/b", ERROR_SUCCESS, FILE_ATTRIBUTE_DIRECTORY},
        {tree / "a/file-link", ERROR_SUCCESS, FILE_ATTRIBUTE_REPARSE_POINT},
        {tree / "to-a", ERROR_SUCCESS, FILE_ATTRIBUTE_REPARSE_POINT},
        {tree / "to-a/file", ERROR_STOPPED_ON_SYMLINK, 0},
        {tree / "linked/x", ERROR_STOPPED_ON_SYMLINK, 0},
        {tree / "a/file/x", ERROR_DIRECTORY, 0},
        {tree / "a/missing/x", ERROR_PATH_NOT_FOUND, 0},
        {tree / "a/missing", ERROR_FILE_NOT_FOUND, 0},
        {tree / "a/../a/file", ERROR_INVALID_NAME, 0},
        {tree / "a/./b/", ERROR_SUCCESS, FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const Case& c : cases) {
        HANDLE entry = OpenEntryWithoutLinksW(c.path.c_str());
        if (c.code != ERROR_SUCCESS) {
            EXPECT_EQ(entry, INVALID_HANDLE_VALUE) << c.path;
            EXPECT_EQ(GetLastError(), c.code) << c.path;
            continue;
        }
        ASSERT_NE(entry, INVALID_HANDLE_VALUE) << c.path << " " << GetLastError();
        BY_HANDLE_FILE_INFORMATION information{};
        EXPECT_TRUE(GetFileInformationByHandle(entry, &information));
        EXPECT_EQ(information.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY, c.attributes) << c.path;
        CloseHandle(entry);
    }
    // The root is a folder, often where a file system is mounted.
    HANDLE root = OpenEntryWithoutLinksW("/");
    ASSERT_NE(root, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_TRUE(GetFileInformationByHandle(root, &information));
    EXPECT_TRUE(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(root);
}

// A name of the folder given to another, a link moved as itself.
TEST_F(FolderEntries, MovingInAFolderReplacesAFileAndNeverFollowsALink) {
    std::ofstream(tree / "a/old") << "old";
    std::ofstream(tree / "a/new") << "replaced";
    HANDLE a = OpenFolderBelowW(folder_, "a", FALSE);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(MoveFileInFolderW(a, "old", "new"));
    EXPECT_FALSE(fs::exists(tree / "a/old"));
    EXPECT_EQ(ReadText(tree / "a/new"), "old");
    EXPECT_TRUE(MoveFileInFolderW(a, "file-link", "moved-link"));
    EXPECT_TRUE(fs::is_symlink(tree / "a/moved-link"));
    EXPECT_EQ(ReadText(outside / "file"), "outside");
    struct Case {
        const char* from;
        const char* to;
        DWORD code;
    } cases[] = {
        {"missing", "x", ERROR_FILE_NOT_FOUND}, {"b", "x", ERROR_ACCESS_DENIED},
        {"new", "b", ERROR_ACCESS_DENIED},      {"new", "../x", ERROR_INVALID_NAME},
        {"..", "x", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(MoveFileInFolderW(a, c.from, c.to)) << c.from << " " << c.to;
        EXPECT_EQ(GetLastError(), c.code) << c.from << " " << c.to;
    }
    EXPECT_TRUE(fs::is_directory(tree / "a/b"));
    EXPECT_EQ(ReadText(tree / "a/new"), "old");
    CloseHandle(a);
}

// Without MOVEFILE_REPLACE_EXISTING whatever holds the new name stays: a file, a link, a link to
// nothing; a free name is taken.
TEST_F(FolderEntries, MovingWithoutReplacingLeavesWhatHoldsTheName) {
    std::ofstream(tree / "from") << "from";
    std::ofstream(tree / "held") << "held";
    fs::create_symlink(outside / "made", tree / "dangling");
    for (const char* to : {"held", "dangling", "linked"}) {
        EXPECT_FALSE(MoveFileInFolderW(folder_, "from", to, 0)) << to;
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << to;
    }
    EXPECT_EQ(ReadText(tree / "held"), "held");
    EXPECT_TRUE(fs::is_symlink(tree / "dangling"));
    EXPECT_FALSE(fs::exists(outside / "made"));
    EXPECT_TRUE(MoveFileInFolderW(folder_, "from", "free", 0));
    EXPECT_EQ(ReadText(tree / "free"), "from");
    EXPECT_FALSE(fs::exists(tree / "from"));
}

// A file is opened as this account's own only when it carries the mark, belongs to it and has
// this one name; a free name gets a new file with the mark and the security. An empty file made
// for it beforehand that no other account may write and that is no program is given the mark and
// taken as it is, its owner's grants kept. Whatever else holds the name is left exactly as it is,
// its content, owner, mode and name, and nothing is written.
TEST_F(FolderEntries, AFileOfItsOwnIsOpenedOnlyWhenItCarriesTheMarkOrWasMadeEmptyForIt) {
    constexpr char mark[] = "test.log";
    constexpr uid_t nobody = 65534;
    constexpr gid_t adm = 4;
    const mode_t previousMask = ::umask(0);
    SECURITY_DESCRIPTOR ownerOnly{};
    ownerOnly.dacl.entries.push_back({::geteuid(), GENERIC_ALL, NO_INHERITANCE});
    SECURITY_ATTRIBUTES security;
    security.lpSecurityDescriptor = &ownerOnly;
    const auto make = [&](const char* name, mode_t mode, bool marked, const char* content) {
        std::ofstream(tree / name) << content;
        ASSERT_EQ(::chmod((tree / name).c_str(), mode), 0);
        if (marked) {
            HANDLE reopened = CreateFileW((tree / name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_TRUE(SetFileMarkW(reopened, mark)) << name;
            CloseHandle(reopened);
        }
    };
    make("own", 0600, true, "old ");
    make("own-readable", 0644, true, "old ");
    make("operator", 0600, false, "old ");
    make("nobody", 0666, true, "old ");
    ASSERT_EQ(::chown((tree / "nobody").c_str(), nobody, nobody), 0);
    make("second-name", 0600, true, "old ");
    ASSERT_EQ(::link((tree / "second-name").c_str(), (outside / "other-name").c_str()), 0);
    fs::create_symlink(tree / "own", tree / "link-to-own");
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    // Made empty beforehand: by `install -m 600 /dev/null`, by a log rotator's `create 0640 root
    // adm`, and the ones no rule lets it take.
    make("installed", 0600, false, "");
    make("rotated-in", 0640, false, "");
    ASSERT_EQ(::chown((tree / "rotated-in").c_str(), ::geteuid(), adm), 0);
    make("empty-group-writable", 0660, false, "");
    make("empty-others-writable", 0602, false, "");
    make("empty-program", 0700, false, "");
    make("empty-set-user", 04600, false, "");
    make("empty-set-group", 02600, false, "");
    make("empty-nobody", 0600, false, "");
    ASSERT_EQ(::chown((tree / "empty-nobody").c_str(), nobody, nobody), 0);
    make("empty-second-name", 0600, false, "");
    ASSERT_EQ(::link((tree / "empty-second-name").c_str(), (outside / "empty-other").c_str()), 0);
    make("empty-read-only", 0400, false, "");
    make("empty-other-use", 0600, false, "");
    ASSERT_EQ(::setxattr((tree / "empty-other-use").c_str(), "trusted.zel.other.log", "", 0, 0), 0);
    fs::create_symlink(tree / "installed", tree / "link-to-empty");
    const auto state = [&](const char* name) {
        struct stat status {};
        if (::lstat((tree / name).c_str(), &status) != 0)
            return std::string("missing");
        return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + ":" +
               std::to_string(status.st_mode & 07777) + ":" + std::to_string(status.st_ino) + ":" +
               (S_ISREG(status.st_mode) ? ReadText(tree / name) : "");
    };
    struct Case {
        const char* name;
        DWORD result; // 0 or 183: opened, with that last error
        const char* content;
        mode_t mode; // of a file opened: made so, or kept so
    } cases[] = {
        {"own", ERROR_ALREADY_EXISTS, "old new", 0600},
        {"own-readable", ERROR_ALREADY_EXISTS, "old new", 0644},
        {"fresh", ERROR_SUCCESS, "new", 0600},
        {"installed", ERROR_ALREADY_EXISTS, "new", 0600},
        {"rotated-in", ERROR_ALREADY_EXISTS, "new", 0640},
        {"operator", ERROR_FILE_EXISTS, nullptr, 0},
        {"nobody", ERROR_FILE_EXISTS, nullptr, 0},
        {"second-name", ERROR_FILE_EXISTS, nullptr, 0},
        {"link-to-own", ERROR_FILE_EXISTS, nullptr, 0},
        {"linked", ERROR_FILE_EXISTS, nullptr, 0},
        {"a", ERROR_FILE_EXISTS, nullptr, 0},
        {"pipe", ERROR_FILE_EXISTS, nullptr, 0},
        {"empty-group-writable", ERROR_FILE_EXISTS, nullptr, 0},
        {"empty-others-writable", ERROR_FILE_EXISTS, nullptr, 0},
        {"empty-program", ERROR_FILE_EXISTS, nullptr, 0},
        {"empty-set-user", ERROR_FILE_EXISTS, nullptr, 0},
        {"empty-set-group", ERROR_FILE_EXISTS, nullptr, 0},
        {"empty-nobody", ERROR_FILE_EXISTS, nullptr, 0},
        {"empty-second-name", ERROR_FILE_EXISTS, nullptr, 0},
        {"empty-read-only", ERROR_ACCESS_DENIED, nullptr, 0},
        {"empty-other-use", ERROR_FILE_EXISTS, nullptr, 0},
        {"link-to-empty", ERROR_FILE_EXISTS, nullptr, 0},
    };
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const Case& c : cases) {
        if (!c.content && fs::is_regular_file(fs::symlink_status(tree / c.name))) {
            ASSERT_GE(::inotify_add_watch(watch, (tree / c.name).c_str(),
                                          IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB),
                      0)
                << c.name;
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = state(c.name);
        HANDLE file = OpenOwnFileInFolderW(folder_, c.name, GENERIC_READ | FILE_APPEND_DATA,
                                           FILE_SHARE_READ, &security, mark);
        if (!c.content) {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.result);
            EXPECT_EQ(state(c.name), before);
            continue;
        }
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.result);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, "new", 3, &written, nullptr));
        EXPECT_EQ(ClaimOfFile(file, mark), FileClaim::Own);
        CloseHandle(file);
        EXPECT_EQ(ReadText(tree / c.name), c.content);
        struct stat status {};
        ASSERT_EQ(::lstat((tree / c.name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_gid, std::string(c.name) == "rotated-in" ? adm : ::getegid());
    }
    EXPECT_EQ(ReadText(outside / "other-name"), "old ");
    EXPECT_EQ(fs::directory_iterator(outside / "folder"), fs::directory_iterator());
    // Never opened for writing, nor marked: a program that watches those files sees no change.
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0);
    ::close(watch);
    ::umask(previousMask);
}

// What was written into a file, or a second name given to it, after the look that found it empty
// and before its mark, takes the mark away again: a file that holds what another wrote is never
// its own.
TEST_F(FolderEntries, AFileThatChangesBeforeItsMarkIsNotTaken) {
    constexpr char mark[] = "test.log";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"written", [](const fs::path& path) { std::ofstream(path, std::ios::app) << "theirs"; }},
        {"second name",
         [&](const fs::path& path) {
             ASSERT_EQ(::link(path.c_str(), (outside / "late-name").c_str()), 0);
         }},
        {"group-writable", [](const fs::path& path) { ::chmod(path.c_str(), 0620); }},
        {"taken for another use",
         [](const fs::path& path) {
             ASSERT_EQ(::setxattr(path.c_str(), "trusted.zel.other.log", "", 0, 0), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = tree / "late.log";
        fs::remove(path);
        fs::remove(outside / "late-name");
        std::ofstream{path};
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        RunBeforeNextCall("SetFileMarkW", [&] { c.change(path); });
        EXPECT_EQ(OpenOwnFileInFolderW(folder_, "late.log", FILE_APPEND_DATA, 0, nullptr, mark),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
        ClearInjectedFailures();
        HANDLE entry = OpenEntryW(nullptr, path.c_str());
        EXPECT_NE(ClaimOfFile(entry, mark), FileClaim::Own);
        CloseHandle(entry);
    }
}

// A process killed while it makes a file of its own, right before the mark, leaves the name free:
// the next open makes the file, where an unmarked file left there would be refused for good.
TEST_F(FolderEntries, AFileOfItsOwnIsWholeOrNotThereWhenItsMakerIsKilled) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RunBeforeNextCall("SetFileMarkW", [] { ::_exit(9); });
        OpenOwnFileInFolderW(folder_, "killed.log", FILE_APPEND_DATA, 0, nullptr, "test.log");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9); // killed where it was meant to be
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "killed.log")));
    HANDLE file =
        OpenOwnFileInFolderW(folder_, "killed.log", FILE_APPEND_DATA, 0, nullptr, "test.log");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ClaimOfFile(file, "test.log"), FileClaim::Own);
    CloseHandle(file);
}

// A file made for an open of its own on a file system without marks would be nobody's at the
// next open: it goes again, and the call says why.
TEST_F(FolderEntries, AFileOfItsOwnCannotBeMadeWhereNoMarkIsHeld) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "no mount namespace here";
    const fs::path volume = tree / "volume";
    fs::create_directory(volume);
    const testing_support::ScopedMount mount(testing_support::ScopedMount::WithoutAttributes{},
                                             volume);
    // Reached by its path: the tree's handle was opened before the test entered its namespace.
    HANDLE folder = OpenFolderBelowW(nullptr, volume.c_str(), FALSE);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    std::ofstream(volume / "there") << "there";
    for (const char* name : {"new", "there"}) {
        EXPECT_EQ(OpenOwnFileInFolderW(folder, name, FILE_APPEND_DATA, 0, nullptr, "test.log"),
                  INVALID_HANDLE_VALUE)
            << name;
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED) << name;
    }
    EXPECT_FALSE(fs::exists(volume / "new"));
    EXPECT_EQ(ReadText(volume / "there"), "there");
    CloseHandle(folder);
}

// A file a folder call makes with a security descriptor gets it, as CreateFileW gives it; one
// that is there keeps its own access.
TEST_F(FolderEntries, AFileMadeWithSecurityNeverHasGroupOrOtherAccess) {
    const mode_t previousMask = ::umask(0); // the default would give everyone access
    const auto modeOf = [&](const char* name) {
        struct stat status {};
        EXPECT_EQ(::stat((tree / name).c_str(), &status), 0) << name;
        return status.st_mode & 07777;
    };
    SECURITY_DESCRIPTOR ownerOnly{};
    ownerOnly.dacl.entries.push_back({::geteuid(), GENERIC_ALL, NO_INHERITANCE});
    SECURITY_ATTRIBUTES security;
    security.lpSecurityDescriptor = &ownerOnly;
    struct Case {
        const char* name;
        HANDLE (*make)(HANDLE, const char*, DWORD, DWORD, const SECURITY_ATTRIBUTES*);
        DWORD access;
        const SECURITY_ATTRIBUTES* security;
        mode_t expected;
    } cases[] = {
        {"created", CreateFileInFolderW, GENERIC_WRITE, &security, 0600},
        {"appended", OpenFileInFolderW, FILE_APPEND_DATA, &security, 0600},
        {"created-plain", CreateFileInFolderW, GENERIC_WRITE, nullptr, 0666},
        {"appended-plain", OpenFileInFolderW, FILE_APPEND_DATA, nullptr, 0666},
    };
    for (const Case& c : cases) {
        HANDLE file = c.make(folder_, c.name, c.access, 0, c.security);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.name;
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, "x", 1, &written, nullptr)) << c.name;
        CloseHandle(file);
        EXPECT_EQ(modeOf(c.name), c.expected) << c.name;
    }
    HANDLE existing = OpenFileInFolderW(folder_, "appended-plain", FILE_APPEND_DATA, 0, &security);
    ASSERT_NE(existing, INVALID_HANDLE_VALUE);
    CloseHandle(existing);
    EXPECT_EQ(modeOf("appended-plain"), 0666u);
    ::umask(previousMask);
}

TEST_F(FolderEntries, FailureHookReachesEveryCall) {
    std::vector<ListedEntry> entries;
    struct Call {
        const char* name;
        std::function<bool()> call;
    } calls[] = {
        {"OpenEntryW", [&] { return OpenEntryW(folder_, "a") != INVALID_HANDLE_VALUE; }},
        {"ListFolderW", [&] { return ListFolderW(folder_, entries) != FALSE; }},
        // A read of a listing's records after the first.
        {"GetFileInformationByHandleEx", [&] { return ListFolderW(folder_, entries) != FALSE; }},
        {"OpenParentFolderW", [&] { return OpenParentFolderW(folder_) != INVALID_HANDLE_VALUE; }},
        {"OpenFolderBelowW",
         [&] { return OpenFolderBelowW(folder_, "a", FALSE) != INVALID_HANDLE_VALUE; }},
        {"CreateFileInFolderW",
         [&] {
             return CreateFileInFolderW(folder_, "x", GENERIC_WRITE, 0) != INVALID_HANDLE_VALUE;
         }},
        {"OpenFileInFolderW",
         [&] {
             return OpenFileInFolderW(folder_, "x", FILE_APPEND_DATA, 0) != INVALID_HANDLE_VALUE;
         }},
        {"OpenOwnFileInFolderW",
         [&] {
             return OpenOwnFileInFolderW(folder_, "x", FILE_APPEND_DATA, 0, nullptr, "m") !=
                    INVALID_HANDLE_VALUE;
         }},
        {"ClaimOfEntryInFolderW",
         [&] {
             FileClaim claim;
             return ClaimOfEntryInFolderW(folder_, "a", "m", &claim) != FALSE;
         }},
        {"DeleteFileInFolderW", [&] { return DeleteFileInFolderW(folder_, "x") != FALSE; }},
        // The unlink of an entry a listing gave.
        {"SetFileInformationByHandle",
         [&] {
             std::ofstream(tree / "listed") << "x";
             return DeleteFileInFolderW(folder_, "listed", ListedIndex(folder_, "listed")) != FALSE;
         }},
        {"MoveFileInFolderW", [&] { return MoveFileInFolderW(folder_, "x", "y") != FALSE; }},
        {"OpenEntryWithoutLinksW",
         [&] { return OpenEntryWithoutLinksW(tree.c_str()) != INVALID_HANDLE_VALUE; }},
        {"RemoveDirectoryInFolderW",
         [&] { return RemoveDirectoryInFolderW(folder_, "linked") != FALSE; }},
    };
    for (const auto& c : calls) {
        FailNextCall(c.name, ERROR_DISK_FULL);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL) << c.name;
    }
}

} // namespace
