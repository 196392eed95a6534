#include "foundation/AllocationCount.h"
#include "foundation/FileTestSupport.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileLocation.h"
#include "foundation/files/TreeWalk.h"
#include "support/FolderRemovers.h"
#include "support/MessageNames.h"
#include "support/OpenFileLimit.h"
#include "support/RecordedLog.h"
#include "support/ReplacedEntries.h"
#include "support/RotatingWorker.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "support/UnusualEntries.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/NativePath.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileOperations : public testing::Test {
protected:
    void TearDown() override { win32::ClearInjectedFailures(); }
    FileLocation At(const std::string& name) const { return FileLocation(dir / name); }
    static void MakeReadOnly(const std::string& path) {
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    }
    // Removes the folder "tree" with its contents, or empties it.
    void ClearTree(bool removeTree) const {
        if (removeTree)
            At("tree").RemoveWithContents();
        else
            At("tree").EmptyDirectory();
    }
    // The tree is gone, or there and empty.
    void ExpectTreeCleared(bool removeTree) const {
        EXPECT_EQ(fs::exists(dir / "tree"), !removeTree);
        if (!removeTree) {
            EXPECT_TRUE(file_test::Names(dir / "tree").empty());
        }
    }

    testing_support::TemporaryDirectory dir;
};

template <typename Error, typename Operation>
std::int32_t CodeOf(Operation operation) {
    try {
        operation();
    } catch (const Error& error) {
        EXPECT_EQ(typeid(error), typeid(Error));
        return error.Code();
    }
    ADD_FAILURE() << "no " << typeid(Error).name();
    return -1;
}

TEST_F(FileOperations, CreateDirectoriesBuildsTheWholeChain) {
    At("a/b/c").CreateDirectories();
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    At("a/b/c").CreateDirectories(); // an existing chain is accepted
    At("a\\b\\d").CreateDirectories();
    EXPECT_TRUE(fs::is_directory(dir / "a/b/d"));
    file_test::WriteFile(dir / "file", "x");
    EXPECT_EQ(CodeOf<FileFoundError>([&] { At("file").CreateDirectories(); }), 0);
    EXPECT_EQ(CodeOf<FileFoundError>([&] { At("file/sub").CreateDirectories(); }), 0);
}

TEST_F(FileOperations, CreateDirectoryRefusesFilesAndMissingParents) {
    At("new").CreateDirectory();
    At("new").CreateDirectory();
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    file_test::WriteFile(dir / "file", "x");
    EXPECT_EQ(CodeOf<DirectoryNotFoundError>([&] { At("file").CreateDirectory(); }), 0);
    EXPECT_EQ(CodeOf<DirectoryNotFoundError>([&] { At("absent/new").CreateDirectory(); }), 3);
    EXPECT_EQ(CodeOf<DirectoryNotFoundError>([&] { FileLocation().CreateDirectory(); }), 0);
    win32::FailNextCall("CreateDirectoryW", win32::ERROR_DISK_FULL);
    EXPECT_EQ(CodeOf<DiskFullError>([&] { At("full").CreateDirectory(); }), 112);
}

TEST_F(FileOperations, CreateDirectoryAcceptsADirectoryMadeMeanwhile) {
    // The first look finds nothing; another process makes the directory before this one does.
    fs::create_directory(dir / "raced");
    win32::FailNextCall("GetFileAttributesW", win32::ERROR_FILE_NOT_FOUND);
    At("raced").CreateDirectory();
    EXPECT_TRUE(fs::is_directory(dir / "raced"));

    // A file made meanwhile, or a directory that was to get security of its own, is no success.
    file_test::WriteFile(dir / "file", "x");
    win32::FailNextCall("GetFileAttributesW", win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CodeOf<FilePermissionError>([&] { At("file").CreateDirectory(); }), 183);
    win32::SECURITY_ATTRIBUTES security;
    win32::FailNextCall("GetFileAttributesW", win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CodeOf<FilePermissionError>([&] { At("raced").CreateDirectory(&security); }), 183);
}

TEST_F(FileOperations, DeleteTakesFilesOnly) {
    file_test::WriteFile(dir / "locked", "x");
    MakeReadOnly(dir / "locked");
    At("locked").Delete();
    EXPECT_FALSE(fs::exists(dir / "locked"));
    EXPECT_EQ(CodeOf<FileNotFoundError>([&] { At("locked").Delete(); }), 2);
    EXPECT_EQ(CodeOf<FileNotFoundError>([&] { At("absent/x").Delete(); }), 3);
    fs::create_directory(dir / "folder");
    EXPECT_EQ(CodeOf<FileNotFoundError>([&] { At("folder").Delete(); }), 0);
    EXPECT_THROW(FileLocation().Delete(), EmptyFileLocationError);
    file_test::WriteFile(dir / "busy", "x");
    win32::FailNextCall("DeleteFileW", win32::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(CodeOf<FileIOError>([&] { At("busy").Delete(); }), 32);
    win32::FailNextCall("DeleteFileW", win32::ERROR_HANDLE_EOF);
    At("busy").Delete(); // end of file is no error while deleting
}

TEST_F(FileOperations, RemoveTakesWhateverIsThereButNeverEmptiesADirectory) {
    At("absent").Remove();
    file_test::WriteFile(dir / "locked", "x");
    MakeReadOnly(dir / "locked");
    At("locked").Remove();
    EXPECT_FALSE(fs::exists(dir / "locked"));

    fs::create_directories(dir / "full/sub");
    EXPECT_EQ(CodeOf<FileIOError>([&] { At("full").Remove(); }), 145);
    EXPECT_TRUE(fs::exists(dir / "full/sub"));
    At("full/sub").Remove();
    EXPECT_FALSE(fs::exists(dir / "full/sub"));

    fs::create_directory(dir / "target");
    file_test::WriteFile(dir / "target/keep", "x");
    fs::create_directory_symlink(dir / "target", dir / "link");
    At("link").Remove();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_EQ(file_test::ReadFile(dir / "target/keep"), "x");
    EXPECT_EQ(CodeOf<DirectoryNotFoundError>([&] { At("target/keep").RemoveDirectory(); }), 0);
}

TEST_F(FileOperations, EmptyDirectoryRemovesLinksWithoutFollowingThem) {
    testing_support::TemporaryDirectory outside;
    fs::create_directories(outside / "deep/er");
    file_test::WriteFile(outside / "deep/er/data", "precious");
    file_test::WriteFile(outside / "file", "precious");

    fs::create_directories(dir / "tree/a/b");
    file_test::WriteFile(dir / "tree/a/b/locked", "x");
    MakeReadOnly(dir / "tree/a/b/locked");
    file_test::WriteFile(dir / "tree/top", "x");
    fs::create_directory_symlink(outside.Path(), dir / "tree/folder-link");
    fs::create_directory_symlink(outside.Path(), dir / "tree/a/nested-link");
    fs::create_symlink(outside / "file", dir / "tree/file-link");
    fs::create_symlink(dir / "absent", dir / "tree/dangling");

    At("tree").EmptyDirectory();
    EXPECT_TRUE(fs::is_directory(dir / "tree"));
    EXPECT_TRUE(file_test::Names(dir / "tree").empty());
    EXPECT_EQ(file_test::ReadFile(outside / "deep/er/data"), "precious");
    EXPECT_EQ(file_test::ReadFile(outside / "file"), "precious");

    // A link to a directory is itself left alone.
    fs::create_directory_symlink(outside.Path(), dir / "link");
    At("link").EmptyDirectory();
    EXPECT_EQ(file_test::ReadFile(outside / "file"), "precious");

    At("absent").EmptyDirectoryIfExists();
    EXPECT_EQ(CodeOf<DirectoryNotFoundError>([&] { At("absent").EmptyDirectory(); }), 0);
    EXPECT_EQ(
        CodeOf<DirectoryNotFoundError>([&] { FileLocation(outside / "file").EmptyDirectory(); }),
        0);
}

TEST_F(FileOperations, RemoveWithContentsTakesTreesFilesAndLinksButNothingBehindALink) {
    testing_support::TemporaryDirectory outside;
    file_test::WriteFile(outside / "file", "precious");
    fs::create_directories(dir / "tree/a/b");
    file_test::WriteFile(dir / "tree/a/b/locked", "x");
    MakeReadOnly(dir / "tree/a/b/locked");
    fs::create_directory_symlink(outside.Path(), dir / "tree/a/link");
    file_test::WriteFile(dir / "file", "x");
    fs::create_directory_symlink(outside.Path(), dir / "folder-link");

    for (const char* name : {"tree", "file", "folder-link", "absent"})
        At(name).RemoveWithContents();
    EXPECT_TRUE(file_test::Names(dir.Path()).empty());
    EXPECT_EQ(file_test::Names(outside.Path()), std::set<std::string>{"file"});
    EXPECT_THROW(FileLocation().RemoveWithContents(), EmptyFileLocationError);
}

// An application ported from Windows that joins paths by hand leaves names holding a '\\' (a
// file "sessions\\abc", a folder "cache\\tmp"). They go with their tree like any other name, at the
// top and deeper, and never lead outside it, even where the name read as a path would ("..\\x"
// names "x" beside the folder).
TEST_F(FileOperations, NamesHoldingABackslashGoWithTheirTree) {
    file_test::WriteFile(dir / "outside", "precious");
    fs::create_directories(dir / "kept/inner");
    file_test::WriteFile(dir / "kept/inner/data", "precious");
    struct Entry {
        const char* path; // below "tree"; a folder when it ends with '/'
    } entries[] = {
        {"sessions\\abc"},
        {"cache\\tmp/"},
        {"cache\\tmp/file"},
        {"cache\\tmp/inner\\x/"},
        {"cache\\tmp/inner\\x/y"},
        {"..\\outside"},
        {"..\\kept/"},
        {"sub/"},
        {"sub/..\\..\\kept\\inner\\data"},
        {"sub/data\\sessions\\abc"},
        {"sub/..\\kept/"},
        {"sub/..\\kept/inner"},
    };
    for (const bool removeTree : {false, true}) {
        SCOPED_TRACE(removeTree ? "removing" : "emptying");
        fs::create_directory(dir / "tree");
        for (const Entry& entry : entries) {
            const std::string path = dir / ("tree/" + std::string(entry.path));
            if (path.ends_with('/'))
                fs::create_directory(path);
            else
                file_test::WriteFile(path, "x");
        }
        ClearTree(removeTree);
        ExpectTreeCleared(removeTree);
        EXPECT_EQ(file_test::ReadFile(dir / "outside"), "precious");
        EXPECT_EQ(file_test::ReadFile(dir / "kept/inner/data"), "precious");
        fs::remove_all(dir / "tree");
    }

    // A failure on such a name writes it in its escaped form, so the location names its folders.
    fs::create_directories(dir / "tree/cache\\tmp");
    file_test::WriteFile(dir / "tree/cache\\tmp/sessions\\abc", "x");
    win32::FailNextCall("DeleteFileInFolderW", win32::ERROR_SHARING_VIOLATION);
    try {
        At("tree").EmptyDirectory();
        ADD_FAILURE() << "emptied";
    } catch (const FileIOError& error) {
        EXPECT_EQ(error.Code(), 32);
        EXPECT_EQ(error.FirstLocation().View(), dir / "tree\\cache%5Ctmp\\sessions%5Cabc");
    }
}

// A tree holding the folder "sub", and an outside folder that one of them is swapped for, with
// files of the same names, so that a walk led through the link would find every one of them.
class TreeSwappedForALink : public FileOperations {
protected:
    static constexpr int files = 30;

    void SetUp() override {
        fs::create_directories(outside / "deep");
        file_test::WriteFile(outside / "deep/data", "precious");
        fs::create_directories(dir / "tree/sub/deep");
        file_test::WriteFile(dir / "tree/sub/deep/data", "x");
        for (int i = 0; i < files; ++i) {
            file_test::WriteFile(outside / Name(i), "precious");
            file_test::WriteFile(dir / ("tree/sub/" + Name(i)), "x");
        }
        outsideBefore = OutsideFiles();
    }
    static std::string Name(int i) { return "f" + std::to_string(i); }

    // Swaps `folder` for a link to the outside folder before the `nth` next call of `operation`.
    void SwapBefore(const std::string& folder, const std::string& operation, int nth) {
        auto swap = [this, folder] {
            ASSERT_EQ(::rename((dir / folder).c_str(), (dir / "moved").c_str()), 0);
            ASSERT_EQ(::symlink(outside.Path().c_str(), (dir / folder).c_str()), 0);
            swapped = true;
        };
        std::function<void()> action = swap;
        for (int call = 1; call < nth; ++call)
            action = [operation, action] { win32::RunBeforeNextCall(operation, action); };
        win32::RunBeforeNextCall(operation, action);
    }

    // Every file of the outside folder with its contents.
    std::map<std::string, std::string> OutsideFiles() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(outside.Path()))
            if (entry.is_regular_file())
                found[fs::relative(entry.path(), outside.Path())] =
                    file_test::ReadFile(entry.path());
        return found;
    }

    testing_support::TemporaryDirectory outside;
    std::map<std::string, std::string> outsideBefore;
    bool swapped = false;
};

// A folder swapped for a link at each step of the walk: the walk goes on with the folder it
// opened, removes the link as a link, and nothing outside the tree is deleted. A folder that the
// swap moves out of the tree while the walk is inside it (renamed beside the tree) is emptied
// where it went, as the handle follows it; the walk then finds its way back up leading elsewhere,
// goes on from the top it holds, and takes the link at the folder's name as a link.
TEST_F(TreeSwappedForALink, NothingOutsideIsDeleted) {
    struct Step {
        const char* folder; // the folder swapped
        std::vector<const char*> operations;
        int nth;       // before this call of whichever operation the walk makes
        bool movedOut; // while the walk is inside the folder
    } steps[] = {
        // Once the walk has found "sub" a folder, before it lists it (the top is listed first).
        {"tree/sub", {"FindFirstFileW", "ListFolderW"}, 2, true},
        // The top folder itself, checked and about to be listed.
        {"tree", {"FindFirstFileW", "ListFolderW"}, 1, false},
        // Before "sub" is opened (the top was opened first), once its first file is gone, once
        // "deep" is empty, and once "sub" is.
        {"tree/sub", {"OpenEntryW"}, 2, false},
        {"tree/sub", {"DeleteFileW", "DeleteFileInFolderW"}, 2, true},
        {"tree/sub", {"RemoveDirectoryInFolderW"}, 1, true},
        {"tree/sub", {"RemoveDirectoryInFolderW"}, 2, false},
    };
    for (bool removeTree : {false, true}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.folder) + " before " + step.operations.back() + " #" +
                         std::to_string(step.nth) + (removeTree ? ", removing" : ", emptying"));
            TearDown();
            fs::remove_all(dir / "tree");
            fs::remove_all(dir / "moved");
            SetUp();
            swapped = false;
            for (const char* operation : step.operations)
                SwapBefore(step.folder, operation, step.nth);
            std::int32_t code = 0;
            try {
                ClearTree(removeTree);
            } catch (const FileIOError& error) {
                code = error.Code();
                EXPECT_EQ(error.FirstLocation().View(), dir / "tree\\sub");
            }
            EXPECT_TRUE(swapped);
            EXPECT_EQ(OutsideFiles(), outsideBefore);
            EXPECT_EQ(code, 0);
            if (step.movedOut) {
                EXPECT_EQ(file_test::Names(dir / "moved"), std::set<std::string>{});
            }
            if (removeTree) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
            } else if (std::string_view(step.folder) != "tree") {
                EXPECT_TRUE(file_test::Names(dir / "tree").empty());
            }
        }
    }
}

// Links planted in the tree are removed as links: their targets keep their contents and their
// attributes, another hard link of an outside file keeps that file.
TEST_F(FileOperations, LinksPlantedInATreeAreRemovedWithoutTouchingTheirTargets) {
    testing_support::TemporaryDirectory outside;
    file_test::WriteFile(outside / "locked", "precious");
    MakeReadOnly(outside / "locked");
    file_test::WriteFile(outside / "linked-twice", "precious");
    fs::create_directories(outside / "folder");
    file_test::WriteFile(outside / "folder/data", "precious");
    for (const bool removeTree : {false, true}) {
        SCOPED_TRACE(removeTree ? "removing" : "emptying");
        fs::create_directories(dir / "tree/read-only");
        file_test::WriteFile(dir / "tree/read-only/file", "x");
        fs::create_symlink(outside / "locked", dir / "tree/read-only/link");
        MakeReadOnly(dir / "tree/read-only");
        fs::create_symlink(outside / "locked", dir / "tree/locked-link");
        fs::create_directory_symlink(outside / "folder", dir / "tree/folder-link");
        fs::create_hard_link(outside / "linked-twice", dir / "tree/hard-link");
        ClearTree(removeTree);
        ExpectTreeCleared(removeTree);
        EXPECT_EQ(file_test::ReadFile(outside / "locked"), "precious");
        EXPECT_TRUE(file_test::IsReadOnly(outside / "locked"));
        EXPECT_EQ(file_test::ReadFile(outside / "linked-twice"), "precious");
        EXPECT_EQ(file_test::ReadFile(outside / "folder/data"), "precious");
        fs::remove_all(dir / "tree");
    }
}

TEST_F(FileOperations, EmptyingATreeReportsWhatItCannotDo) {
    fs::create_directories(dir / "tree/sub");
    struct Case {
        const char* operation;
        std::int32_t code;
        const char* location;
    } cases[] = {
        {"ListFolderW", 5, "tree"},
        {"SetFileAttributesByHandle", 5, "tree\\sub\\file"},
        {"DeleteFileInFolderW", 32, "tree\\sub\\file"},
        {"RemoveDirectoryInFolderW", 145, "tree\\sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        file_test::WriteFile(dir / "tree/sub/file", "x");
        MakeReadOnly(dir / "tree/sub/file");
        win32::FailNextCall(c.operation, static_cast<std::uint32_t>(c.code));
        try {
            At("tree").EmptyDirectory();
            ADD_FAILURE() << "emptied";
        } catch (const FileIOError& error) {
            EXPECT_EQ(error.Code(), c.code);
            EXPECT_EQ(error.FirstLocation().View(), dir / c.location);
        }
        win32::ClearInjectedFailures();
        EXPECT_TRUE(fs::exists(dir / "tree/sub"));
    }
}

// What a killed application leaves in its folder (a socket, a named pipe, a device node) goes
// with the tree, inside it and as the tree itself, as a file does.
TEST_F(FileOperations, EveryKindOfEntryGoesWithItsTree) {
    struct Kind {
        const char* name;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"socket", [](const std::string& path) { testing_support::MakeSocketFile(path); }},
        {"pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
        // A read-only one loses the attribute first, as a file does.
        {"read-only pipe",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0444), 0); }},
        // Only root makes device nodes; elsewhere the case is passed over.
        {"device",
         [](const std::string& path) { ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)); }},
    };
    for (const Kind& kind : kinds) {
        for (const bool removeTree : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (removeTree ? ", removing" : ", emptying"));
            fs::create_directories(dir / "tree/sub");
            kind.make(dir / ("tree/sub/" + std::string(kind.name)));
            kind.make(dir / ("tree/" + std::string(kind.name)));
            kind.make(dir / kind.name);
            if (!fs::exists(fs::symlink_status(dir / kind.name))) {
                fs::remove_all(dir / "tree");
                continue;
            }
            ClearTree(removeTree);
            ExpectTreeCleared(removeTree);
            // As the tree itself: removed, and no folder to empty.
            if (removeTree) {
                At(kind.name).RemoveWithContents();
            } else {
                EXPECT_EQ(CodeOf<DirectoryNotFoundError>([&] { At(kind.name).EmptyDirectory(); }),
                          0);
            }
            EXPECT_EQ(fs::exists(fs::symlink_status(dir / kind.name)), !removeTree);
            fs::remove(dir / kind.name);
            fs::remove(dir / "tree");
        }
    }
}

// A tree far deeper than a path can spell, under a limit of open descriptors that leaves a few
// spare: the walk holds no descriptor per level, and nothing is left.
TEST_F(FileOperations, ATreeOfAnyDepthGoesWithAFewDescriptors) {
    constexpr int depth = 3000;
    for (const bool removeTree : {false, true}) {
        SCOPED_TRACE(removeTree ? "removing" : "emptying");
        fs::create_directories(dir / "tree/side");
        file_test::WriteFile(dir / "tree/side/file", "x");
        testing_support::MakeFolderChain(dir / "tree", depth);
        ASSERT_EQ(testing_support::FolderChainDepth(dir / "tree"), depth);
        {
            const testing_support::OpenFileLimit limit(testing_support::OpenFileLimit::OpenNow() +
                                                       8);
            ClearTree(removeTree);
        }
        ExpectTreeCleared(removeTree);
        fs::remove(dir / "tree");
    }
}

// What a folder holds, as its owner sees it: every entry below it with its owner, mode and
// contents, reached by the standard library.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0);
        found[fs::relative(entry.path(), folder)] =
            std::to_string(status.st_uid) + " " + std::to_string(status.st_mode) + " " +
            (entry.is_regular_file() ? file_test::ReadFile(entry.path()) : "");
    }
    return found;
}

// An administrator mounts a volume inside the application's folder (a bind mount, as container
// volumes are, or a file system of its own). Emptying or removing the tree never enters it:
// the mount point stays with everything on the volume, its owners and modes, and so do the
// folders that hold it; the rest goes around it, and the log names each mount point kept, once
// per emptying. A mount point given as the folder to remove is refused: nothing is ever
// unmounted.
TEST_F(FileOperations, AVolumeMountedInsideTheTreeIsKept) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    constexpr uid_t stranger = 65534;
    testing_support::TemporaryDirectory volume;
    fs::create_directories(volume / "sessions/old");
    file_test::WriteFile(volume / "sessions/abc", "session");
    file_test::WriteFile(volume / "db", "records");
    for (const auto& entry : fs::recursive_directory_iterator(volume.Path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), stranger, stranger), 0);
    ASSERT_EQ(::chown(volume.Path().c_str(), stranger, stranger), 0);
    ASSERT_EQ(::chmod(volume.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((volume / "db").c_str(), 0444), 0); // read-only: never made writable
    const std::map<std::string, std::string> before = Snapshot(volume.Path());
    fs::create_directories(dir / "tree/data");
    fs::create_directories(dir / "tree/deeper/x/scratch");
    const testing_support::ScopedMount data(volume.Path(), dir / "tree/data");
    const testing_support::ScopedMount scratch("", dir / "tree/deeper/x/scratch");
    file_test::WriteFile(dir / "tree/deeper/x/scratch/kept", "scratch");
    testing_support::RecordedLog log({"critical"});
    const std::set<std::string> keptLines = {
        "critical: Kept the mount point " + dir / "tree\\data" + " and what is mounted there",
        "critical: Kept the mount point " + dir / "tree\\deeper\\x\\scratch" +
            " and what is mounted there"};

    for (const bool removeTree : {false, true}) {
        SCOPED_TRACE(removeTree ? "removing" : "emptying");
        fs::create_directories(dir / "tree/deeper/x/side/inner");
        file_test::WriteFile(dir / "tree/deeper/x/side/inner/file", "x");
        file_test::WriteFile(dir / "tree/deeper/file", "x");
        file_test::WriteFile(dir / "tree/file", "x");
        fs::create_directories(dir / "tree/other");
        if (removeTree) {
            // The tree cannot go while it holds a mount point: said on the tree itself.
            EXPECT_EQ(CodeOf<FileIOError>([&] { At("tree").RemoveWithContents(); }), 145);
        } else {
            At("tree").EmptyDirectory();
        }
        EXPECT_EQ(file_test::Names(dir / "tree"), (std::set<std::string>{"data", "deeper"}));
        EXPECT_EQ(file_test::Names(dir / "tree/deeper"), std::set<std::string>{"x"});
        EXPECT_EQ(file_test::Names(dir / "tree/deeper/x"), std::set<std::string>{"scratch"});
        EXPECT_EQ(file_test::ReadFile(dir / "tree/deeper/x/scratch/kept"), "scratch");
        EXPECT_EQ(Snapshot(volume.Path()), before);
        const auto lines = log.NewLines();
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), keptLines);
        EXPECT_EQ(lines.size(), keptLines.size());
    }

    EXPECT_EQ(CodeOf<FileIOError>([&] { At("tree/data").RemoveWithContents(); }),
              win32::ERROR_BUSY);
    EXPECT_EQ(Snapshot(volume.Path()), before);
}

// The folder asked for is emptied on whatever volume it lies, one mounted there too (an
// application folder that is a volume of its own): what is on it goes, the mount point itself
// stays with its owner and mode, and what is mounted below it, a folder or a file bound there,
// stays as below any other top.
TEST_F(FileOperations, AVolumeMountedAsTheFolderToEmptyIsEmptied) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    testing_support::TemporaryDirectory volume, cache, settings;
    fs::create_directories(volume / "lib/deep");
    file_test::WriteFile(volume / "lib/deep/old.js", "old");
    file_test::WriteFile(volume / "lib/read-only", "old");
    MakeReadOnly(volume / "lib/read-only");
    file_test::WriteFile(volume / "left\nbehind", "x");
    fs::create_directory(volume / "cache");
    file_test::WriteFile(volume / "config.json", "underneath");
    file_test::WriteFile(cache / "kept", "cached");
    file_test::WriteFile(settings / "config.json", "mounted file");
    ASSERT_EQ(::chmod(volume.Path().c_str(), 0750), 0);
    fs::create_directory(dir / "app");
    const testing_support::ScopedMount app(volume.Path(), dir / "app");
    const testing_support::ScopedMount cached(cache.Path(), dir / "app/cache");
    const testing_support::ScopedMount file(settings / "config.json", dir / "app/config.json");
    const std::map<std::string, std::string> cacheBefore = Snapshot(cache.Path());
    testing_support::RecordedLog log({"critical"});

    At("app").EmptyDirectory();
    EXPECT_EQ(file_test::Names(dir / "app"), (std::set<std::string>{"cache", "config.json"}));
    EXPECT_EQ(file_test::Names(volume.Path()), (std::set<std::string>{"cache", "config.json"}));
    EXPECT_EQ(Snapshot(cache.Path()), cacheBefore);
    EXPECT_EQ(file_test::ReadFile(dir / "app/config.json"), "mounted file");
    struct stat status {};
    ASSERT_EQ(::stat((dir / "app").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    const auto lines = log.NewLines();
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()),
              (std::set<std::string>{"critical: Kept the mount point " + dir / "app\\cache" +
                                         " and what is mounted there",
                                     "critical: Kept the mount point " + dir / "app\\config.json" +
                                         " and what is mounted there"}));
    EXPECT_EQ(lines.size(), 2u);
}

// A volume mounted on a folder of the tree while the emptying runs is kept as one the listing
// found: mounted before the walk lists the folder (the walk then empties what lies beneath the
// volume) or before it removes the emptied folder; so are a file bound onto a file of the tree,
// a read-only one too, and the folders that hold them.
TEST_F(FileOperations, MountsMadeWhileTheEmptyingRunsAreKept) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    testing_support::TemporaryDirectory volume;
    file_test::WriteFile(volume / "precious", "volume");
    file_test::WriteFile(volume / "settings", "bound");
    MakeReadOnly(volume / "settings");
    struct Case {
        const char* what;
        const char* mountedAt;     // below "tree"
        const char* operation;     // before whose call the volume is mounted, if any
        int nth;                   // of the calls of that operation
        bool refusedFirst = false; // the first deletion in "x/y", which holds that file alone,
                                   // fails with 5
    } cases[] = {
        // Listed: the top, then "x", then "x/y".
        {"before its folder is listed", "x/y", "ListFolderW", 3},
        {"before its emptied folder is removed", "x/y", "RemoveDirectoryInFolderW", 1},
        {"a file, bound before the walk", "x/y/file", nullptr, 0},
        {"a read-only file, bound before the walk", "x/y/read-only", nullptr, 0},
        {"a file, looked at after a refusal", "x/y/file", nullptr, 0, true},
    };
    // Runs `action` before the `nth` call of `operation`.
    auto beforeCall = [](const char* operation, int nth, std::function<void()> action) {
        for (int call = 1; call < nth; ++call)
            action = [operation, action] { win32::RunBeforeNextCall(operation, action); };
        win32::RunBeforeNextCall(operation, action);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dir / "tree/x/y");
        file_test::WriteFile(dir / "tree/x/y/file", "ours");
        file_test::WriteFile(dir / "tree/x/y/read-only", "ours");
        file_test::WriteFile(dir / "tree/x/side", "ours");
        const std::string target = dir / ("tree/" + std::string(c.mountedAt));
        const bool file = fs::is_regular_file(target);
        const std::string source = volume / (file ? "settings" : "");
        std::optional<testing_support::ScopedMount> mount;
        std::function<void()> mountIt = [&] { mount.emplace(source, target); };
        if (!c.operation)
            mountIt();
        else
            beforeCall(c.operation, c.nth, mountIt);
        if (c.refusedFirst) {
            fs::remove(dir / "tree/x/y/read-only");
            beforeCall("ListFolderW", 3, [] {
                win32::FailNextCall("DeleteFileInFolderW", win32::ERROR_ACCESS_DENIED);
            });
        }
        testing_support::RecordedLog log({"critical"});

        At("tree").EmptyDirectory();
        ASSERT_TRUE(mount.has_value());
        EXPECT_EQ(file_test::Names(dir / "tree"), std::set<std::string>{"x"});
        EXPECT_EQ(file_test::Names(dir / "tree/x"), std::set<std::string>{"y"});
        EXPECT_EQ(file_test::Names(dir / "tree/x/y"),
                  file ? std::set<std::string>{fs::path(target).filename()}
                       : (std::set<std::string>{"precious", "settings"}));
        EXPECT_EQ(file_test::ReadFile(volume / "precious"), "volume");
        EXPECT_EQ(file_test::ReadFile(volume / "settings"), "bound");
        EXPECT_EQ(fs::status(volume / "settings").permissions(),
                  fs::perms::owner_read | fs::perms::group_read); // never made writable
        EXPECT_EQ(log.NewLines(),
                  (std::vector<std::string>{
                      "critical: Kept the mount point " + dir / "tree\\" +
                      std::string(c.mountedAt == std::string("x/y")
                                      ? "x\\y"
                                      : "x\\y\\" + fs::path(target).filename().string()) +
                      " and what is mounted there"}));
        win32::ClearInjectedFailures();
        mount.reset();
        fs::permissions(dir / "tree", fs::perms::owner_all);
        fs::remove_all(dir / "tree");
    }
}

// One entry that cannot be removed at the bottom of a deep chain of long names: the failure costs
// work that grows with the depth, not with its square, and its message is bounded in bytes
// whatever the depth and whatever bytes the names hold (the location's middle elided), so no log
// line grows with the tree. Names of bytes that begin no character are written escaped, three
// bytes each. The work is counted, not timed, so that a busy machine changes nothing: what the
// failed emptying allocates, in calls and in bytes, four times as much for four times the depth
// (the square of the depth would be sixteen times), and no more than 2 KiB a level. Its time is
// measured outside the tests (bench/RemoveTreeCommand.cpp).
TEST_F(FileOperations, AFailureAtTheBottomOfADeepChainCostsLinearWork) {
    constexpr int depth = 2000;
    std::string stray;
    for (int i = 0; i < 255; ++i)
        stray += static_cast<char>(0x80 + i % 0x40);
    // On a file system in memory where one can be mounted, so that making and removing the
    // chains costs no journal commits.
    fs::create_directory(dir / "chains");
    std::optional<testing_support::ScopedMount> memory;
    if (testing_support::EnterOwnMountNamespace())
        memory.emplace("", dir / "chains");
    for (const std::string& name : {std::string(255, 'n'), stray}) {
        SCOPED_TRACE(name == stray ? "names of bytes 0x80 to 0xBF" : "names of 'n'");
        struct Work {
            std::size_t calls = 0;
            std::size_t bytes = 0;
            std::string message;
        };
        // What the failed emptying of a chain of `levels` levels allocates, and its message; the
        // failure leaves the chain as it was.
        auto countFailure = [&](int levels) {
            const std::string top = dir / ("chains/" + std::to_string(levels));
            fs::create_directory(top);
            testing_support::MakeFolderChain(top, levels, name);
            // The same refusal where the immutable flag cannot be set.
            if (!testing_support::SetFolderChainEndImmutable(top, true, name))
                win32::FailNextCall("DeleteFileInFolderW", win32::ERROR_ACCESS_DENIED, 2);
            Work work;
            {
                const testing_support::AllocationCount count;
                try {
                    FileLocation(top).EmptyDirectory();
                    ADD_FAILURE() << "emptied";
                } catch (const FileIOError& error) {
                    work.message = error.what();
                    EXPECT_EQ(error.Code(), win32::ERROR_ACCESS_DENIED);
                }
                work.calls = count.Calls();
                work.bytes = count.Bytes();
            }
            win32::ClearInjectedFailures();
            EXPECT_EQ(testing_support::FolderChainDepth(top, name), levels);
            testing_support::SetFolderChainEndImmutable(top, false, name);
            FileLocation(top).RemoveWithContents();
            return work;
        };
        const Work shallow = countFailure(depth);
        const Work deep = countFailure(4 * depth);
        const std::string counts = std::to_string(depth) +
                                   " levels: " + std::to_string(shallow.calls) + " allocations, " +
                                   std::to_string(shallow.bytes) +
                                   " bytes; four times as deep: " + std::to_string(deep.calls) +
                                   ", " + std::to_string(deep.bytes);
        EXPECT_LE(deep.calls, 5 * shallow.calls) << counts;
        EXPECT_LE(deep.bytes, 5 * shallow.bytes) << counts;
        EXPECT_LE(deep.bytes, 4 * depth * 2048u) << counts;
        for (const Work* work : {&shallow, &deep})
            EXPECT_LE(work->message.size(), 64u * 1024);
        const std::string spelt = win32::NameForMessage(name);
        EXPECT_NE(deep.message.find(dir / ("chains/" + std::to_string(4 * depth) + "\\") + spelt),
                  std::string::npos);
        EXPECT_NE(deep.message.find("\\" + spelt + "\\" + spelt + "\""), std::string::npos);
        RecordProperty(name == stray ? "odd names" : "plain names", counts);
    }
}

// Only an entry that is gone was removed meanwhile: any other failure to reach one ends the walk
// and names that entry with its own cause, not the folder above as "not empty".
TEST_F(FileOperations, AFailureInsideTheWalkNamesItsEntry) {
    struct Case {
        const char* operation;
        int nth; // of the calls of that operation
        std::uint32_t code;
        const char* location;
    } cases[] = {
        // The top is opened first, then "sub", then "sub\deep".
        {"OpenEntryW", 2, win32::ERROR_ACCESS_DENIED, "tree\\sub"},
        {"OpenEntryW", 3, win32::ERROR_TOO_MANY_OPEN_FILES, "tree\\sub\\deep"},
        {"ListFolderW", 3, win32::ERROR_ACCESS_DENIED, "tree\\sub\\deep"},
        // Back up from "deep" through "..".
        {"OpenParentFolderW", 1, win32::ERROR_TOO_MANY_OPEN_FILES, "tree\\sub\\deep"},
        {"DeleteFileInFolderW", 1, win32::ERROR_SHARING_VIOLATION, "tree\\sub\\deep\\file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " #" + std::to_string(c.nth));
        fs::create_directories(dir / "tree/sub/deep");
        file_test::WriteFile(dir / "tree/sub/deep/file", "x");
        std::function<void()> fail = [&] { win32::FailNextCall(c.operation, c.code); };
        for (int call = 2; call < c.nth; ++call)
            fail = [&c, fail] { win32::RunBeforeNextCall(c.operation, fail); };
        if (c.nth > 1)
            win32::RunBeforeNextCall(c.operation, fail);
        else
            fail();
        try {
            At("tree").EmptyDirectory();
            ADD_FAILURE() << "emptied";
        } catch (const FileIOError& error) {
            EXPECT_EQ(error.Code(), static_cast<std::int32_t>(c.code));
            EXPECT_EQ(error.FirstLocation().View(), dir / c.location);
        }
        win32::ClearInjectedFailures();
        fs::remove_all(dir / "tree");
    }
}

// Entries renamed after the walk listed them and before it reached them, at the top of the tree,
// where nothing would be removed above them to tell: the walk finds them under their new names
// and takes them too.
TEST_F(FileOperations, EntriesRenamedBesideTheWalkGoToo) {
    // Every entry of the top not renamed yet gets a new name.
    auto renameAll = [&] {
        std::vector<fs::path> entries(fs::directory_iterator(dir / "tree"), {});
        for (const fs::path& entry : entries)
            if (!entry.string().ends_with(".moved"))
                fs::rename(entry, entry.string() + ".moved");
    };
    for (const bool removeTree : {false, true}) {
        SCOPED_TRACE(removeTree ? "removing" : "emptying");
        for (const std::string name : {"a", "b", "c"}) {
            fs::create_directories(dir / ("tree/" + name + "/inner"));
            file_test::WriteFile(dir / ("tree/" + name + "/inner/file"), "x");
            file_test::WriteFile(dir / ("tree/" + name + ".txt"), "x");
        }
        // Once the top is listed, before its first entry is reached (a file is deleted at once,
        // a folder opened first).
        win32::RunBeforeNextCall("ListFolderW", [&] {
            win32::RunBeforeNextCall("OpenEntryW", renameAll);
            win32::RunBeforeNextCall("DeleteFileInFolderW", renameAll);
        });
        ClearTree(removeTree);
        win32::ClearInjectedFailures();
        ExpectTreeCleared(removeTree);
        fs::remove_all(dir / "tree");
    }
}

// A name that another entry stands in for when the walk reaches it (the one listed renamed away in
// its folder, a new file or folder made at its name, as a log rotation or a save by renaming does)
// no longer holds the entry listed: the walk deletes by name only what it listed there, looks for
// the listed entry where it went and takes it there, at the top and deep, a file, a read-only file
// or a folder, replaced before the walk reaches it, between its look at the name and the unlink,
// or, for a folder, once emptied and before it is removed. What stands at the name goes too. An
// emptying never reports success while an entry it listed is still in the tree.
TEST_F(FileOperations, AnEntryReplacedAtItsNameIsTakenWhereItWent) {
    using testing_support::ReplaceableTree;
    using Kind = testing_support::ReplacedEntries::Kind;
    const std::vector<std::string> reached = {"DeleteFileInFolderW", "OpenEntryW"};
    const std::vector<std::string> unlink = {"SetFileInformationByHandle"};
    const std::vector<std::string> removal = {"RemoveDirectoryInFolderW"};
    struct Case {
        const char* what;
        ReplaceableTree shape;
        std::vector<std::vector<std::string>> before;
        Kind kind;
    } cases[] = {
        {"at the top, by files, before the walk reaches them",
         ReplaceableTree::Top,
         {reached},
         Kind::File},
        {"at the top, by folders", ReplaceableTree::Top, {reached}, Kind::Folder},
        {"deep files by files", ReplaceableTree::DeepFiles, {reached}, Kind::File},
        {"deep files by folders", ReplaceableTree::DeepFiles, {reached}, Kind::Folder},
        {"deep folders by files", ReplaceableTree::DeepFolders, {reached}, Kind::File},
        {"deep folders by folders", ReplaceableTree::DeepFolders, {reached}, Kind::Folder},
        // Between the look at the name and the unlink, the one entry of its folder, so that only
        // what the unlink took tells that the entry listed stayed.
        {"a deep file by a file, between the look and the unlink",
         ReplaceableTree::DeepFile,
         {unlink},
         Kind::File},
        {"a deep file by a folder, between the look and the unlink",
         ReplaceableTree::DeepFile,
         {unlink},
         Kind::Folder},
        {"deep files, between the look and the unlink",
         ReplaceableTree::DeepFiles,
         {unlink},
         Kind::File},
        {"emptied folders by files, before their removal",
         ReplaceableTree::DeepFolders,
         {removal},
         Kind::File},
        {"emptied folders by folders, before their removal",
         ReplaceableTree::DeepFolders,
         {removal},
         Kind::Folder},
        {"an emptied folder by an empty one, between the look and the removal",
         ReplaceableTree::DeepFolder,
         {removal, unlink},
         Kind::EmptyFolder},
        {"an emptied folder by a full one, between the look and the removal",
         ReplaceableTree::DeepFolder,
         {removal, unlink},
         Kind::Folder},
    };
    for (const bool removeTree : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (removeTree ? ", removing" : ", emptying"));
            testing_support::MakeReplaceableTree(dir / "tree", c.shape);
            testing_support::ReplacedEntries entries(dir / "tree");
            const bool top = c.shape == ReplaceableTree::Top;
            entries.ReplaceAt({top ? "" : "x/y", top ? 1 : 3, c.before, c.kind});
            try {
                ClearTree(removeTree);
            } catch (const FileIOError& error) {
                ADD_FAILURE() << error.what();
            }
            win32::ClearInjectedFailures();
            EXPECT_GT(entries.Replaced(), 0);
            EXPECT_EQ(entries.Remaining(), std::vector<std::string>{});
            ExpectTreeCleared(removeTree);
            fs::remove_all(dir / "tree");
        }
    }
}

// The entries listed moved on again each time the walk has listed their folder and reaches one of
// them, a chain of names: the walk follows them from name to name and takes them. Moved on after
// more listings than the bound allows, the folder ends the walk with the file not found, on that
// folder, never with success.
TEST_F(FileOperations, AnEntryReplacedAgainAndAgainIsFollowedOrReported) {
    using Kind = testing_support::ReplacedEntries::Kind;
    const int bound = static_cast<int>(TreeWalk::RelistingLimit);
    for (const int times : {5, bound, bound + 1}) {
        SCOPED_TRACE(std::to_string(times) + " times");
        testing_support::MakeReplaceableTree(dir / "tree",
                                             testing_support::ReplaceableTree::DeepFiles);
        testing_support::ReplacedEntries entries(dir / "tree");
        entries.ReplaceAt({"x/y", 3, {{"DeleteFileInFolderW"}}, Kind::File, times});
        const bool covered =
            testing_support::WalkCovered([&] { At("tree").EmptyDirectory(); }, dir / "tree\\x\\y");
        win32::ClearInjectedFailures();
        EXPECT_EQ(covered, times <= bound);
        EXPECT_EQ(entries.Remaining().empty(), covered);
        if (covered) {
            EXPECT_EQ(entries.Replaced(), 3 * times);
            ExpectTreeCleared(false);
        }
        fs::remove_all(dir / "tree");
    }
}

// Beside a worker of the application that renames each of 3,000 log files away in the folder
// being emptied and makes a new one at its name, while the emptying runs: whatever the timing, an
// emptying that reports success leaves none of the files it listed, and one that cannot cover the
// folder says so. Counted, not timed: the runs in which the worker replaced files while the walk
// ran, which each run is meant to be.
TEST_F(FileOperations, AnEmptyingBesideFilesRotatedAwayNeverLeavesOneListed) {
    constexpr int files = 3000;
    int raced = 0;
    int coveredRuns = 0;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        fs::create_directories(dir / "logs");
        std::vector<std::string> logs;
        for (int i = 0; i < files; ++i) {
            logs.push_back(dir / ("logs/app" + std::to_string(i) + ".log"));
            file_test::WriteFile(logs.back(), "original");
        }
        testing_support::ReplacedEntries entries(dir / "logs");
        testing_support::RotatingWorker worker(logs);
        const bool covered = testing_support::WalkCovered([&] { At("logs").EmptyDirectory(); });
        raced += worker.Rotated() > 0;
        coveredRuns += covered;
        worker.Stop();
        EXPECT_TRUE(worker.Started());
        win32::ClearInjectedFailures();
        const std::vector<std::string> remaining = entries.Remaining();
        EXPECT_TRUE(!covered || remaining.empty())
            << remaining.size() << " of " << files << " left, " << remaining.front();
        fs::remove_all(dir / "logs");
    }
    RecordProperty("runs raced", raced);
    RecordProperty("runs covered", coveredRuns);
    EXPECT_GT(raced, 0);
}

// A folder removed with all it holds by another program at each moment of the emptying's or the
// removal's walk (between its opening and its listing, while it is listed, while the walk climbs
// back to it), and the top itself: what is gone was removed, as asked, and the rest goes without a
// failure. A top removed once it was opened is emptied: nothing is left of it.
TEST_F(FileOperations, AFolderRemovedBesideTheWalkIsPassedOver) {
    for (const bool removeTree : {false, true}) {
        for (const testing_support::RemovalMoment& moment : testing_support::RemovalMoments()) {
            SCOPED_TRACE(std::string(moment.what) + (removeTree ? ", removing" : ", emptying"));
            testing_support::MakeTreeForRemovalMoments(dir / "tree");
            std::atomic<bool> removed{false};
            testing_support::RemoveAt(moment, dir / "tree", removed);
            try {
                ClearTree(removeTree);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
            win32::ClearInjectedFailures();
            EXPECT_TRUE(removed);
            if (*moment.removed == '\0') {
                EXPECT_FALSE(fs::exists(dir / "tree"));
            } else {
                ExpectTreeCleared(removeTree);
            }
            fs::remove_all(dir / "tree");
        }
    }
}

// A folder that another program removed once the emptying had emptied it, right before the
// emptying removes it, is done: no name is left to it, so the walk does not list the folder above
// again to look for it (here that listing would fail), which would be work for nothing and give
// the folder above time to be removed under it.
TEST_F(FileOperations, AFolderRemovedBeforeTheWalkRemovesItIsNotLookedFor) {
    for (const bool removeTree : {false, true}) {
        SCOPED_TRACE(removeTree ? "removing" : "emptying");
        fs::create_directories(dir / "tree/a");
        file_test::WriteFile(dir / "tree/a/file", "x");
        win32::RunBeforeNextCall("RemoveDirectoryInFolderW", [&] {
            fs::remove(dir / "tree/a");
            win32::FailNextCall("ListFolderW", win32::ERROR_ACCESS_DENIED);
        });
        try {
            ClearTree(removeTree);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        win32::ClearInjectedFailures();
        ExpectTreeCleared(removeTree);
        fs::remove_all(dir / "tree");
    }
}

// Folders of the tree removed with all they hold by other programs while the emptying or the
// removal is inside them, as an operator's clean-up job does: by one remover of whole subtrees or
// by two at once. What is gone was removed, as asked: a folder gone while it is listed, or before,
// and one whose folder above went while the walk climbed back to it, are passed over, so every
// run succeeds and leaves nothing.
TEST_F(FileOperations, AnEmptyingBesideRemoversOfItsFoldersSucceeds) {
    constexpr int subtrees = 24;
    constexpr int runs = 5;
    for (const int removers : {1, 2}) {
        for (const bool removeTree : {false, true}) {
            SCOPED_TRACE(std::to_string(removers) + (removeTree ? " removing" : " emptying"));
            int raced = 0;
            for (int run = 0; run < runs; ++run) {
                SCOPED_TRACE("run " + std::to_string(run));
                fs::create_directory(dir / "tree");
                std::vector<std::string> folders;
                for (int i = 0; i < subtrees; ++i) {
                    folders.push_back(dir / ("tree/sub" + std::to_string(i)));
                    testing_support::MakeRemovableFolder(folders.back(), 3, 8);
                    file_test::WriteFile(dir / ("tree/file" + std::to_string(i)), "x");
                }
                testing_support::FolderRemovers others(folders, removers);
                try {
                    ClearTree(removeTree);
                } catch (const std::exception& error) {
                    ADD_FAILURE() << error.what();
                }
                others.Stop();
                EXPECT_TRUE(others.Started());
                raced += others.Removed() > 0;
                win32::ClearInjectedFailures();
                ExpectTreeCleared(removeTree);
                fs::remove_all(dir / "tree");
            }
            RecordProperty(std::to_string(removers) + (removeTree ? " removing" : " emptying") +
                               " runs raced",
                           raced);
            EXPECT_GT(raced, 0);
        }
    }
}

// A failure on an entry whose name holds a line end and a line in the log's own form, a terminal
// escape and a byte of no character: the message is one line that names that very entry.
TEST_F(FileOperations, AFailureOnAnOddNameIsOneLineThatNamesIt) {
    const std::string name =
        "x\n2024-01-01 00:00:00 [Nerio] Finished adjusting File Ownership \x1B[2J\xFF 5%";
    fs::create_directories(dir / "tree");
    file_test::WriteFile(dir / ("tree/" + name), "x");
    win32::FailNextCall("DeleteFileInFolderW", win32::ERROR_SHARING_VIOLATION);
    try {
        At("tree").EmptyDirectory();
        ADD_FAILURE() << "emptied";
    } catch (const FileIOError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.FirstLocation().View(),
                  dir / "tree\\x%0A2024-01-01 00:00:00 [Nerio] Finished adjusting File Ownership "
                        "%1B[2J%FF 5%25");
        EXPECT_EQ(message.find_first_of("\n\r\x1B\xFF"), std::string::npos) << message;
    }
}

// Beyond ASCII, U+2028 ends a line for a reader that knows Unicode and U+202E shows the rest of
// it backwards; a '"' would end the quoted location early. A walk's failure on an entry or on its
// top whose name holds them is one line whose quoted location names exactly that entry, and so is
// the line that says an entry of that name is kept as a mount point.
TEST_F(FileOperations, NamesThatChangeALineAreWrittenEscapedInEveryMessage) {
    const std::string name = "a\xE2\x80\xA8"
                             "b\xE2\x80\xAE"
                             "c\"d";
    const std::string spelt = "a%E2%80%A8b%E2%80%AEc%22d";
    struct Case {
        const char* what;
        const char* top;       // below dir: the tree emptied
        const char* operation; // its first call fails
        std::uint32_t code;
    } cases[] = {
        {"a failure on an entry", "tree", "DeleteFileInFolderW", win32::ERROR_SHARING_VIOLATION},
        {"a failure on the top", "", "ListFolderW", win32::ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string top = *c.top ? dir / c.top : dir / name;
        const std::string entry = *c.top ? top + "/" + name : top;
        fs::create_directories(top);
        if (*c.top)
            file_test::WriteFile(entry, "x");
        win32::FailNextCall(c.operation, c.code);
        try {
            FileLocation(top).EmptyDirectory();
            ADD_FAILURE() << "emptied";
        } catch (const FileIOError& error) {
            const std::string message = error.what();
            const std::string location = testing_support::QuotedLocationIn(message);
            EXPECT_EQ(location, *c.top ? top + "\\" + spelt : dir / spelt);
            EXPECT_EQ(location, error.FirstLocation().View());
            EXPECT_EQ(testing_support::PathNamedBy(location), entry);
            EXPECT_TRUE(testing_support::IsOneLine(message)) << message;
            EXPECT_EQ(std::count(message.begin(), message.end(), '"'), 6) << message;
        }
        win32::ClearInjectedFailures();
        fs::remove_all(top);
    }

    // Refused as in use: a mount point, which stays.
    fs::create_directories(dir / "tree");
    file_test::WriteFile(dir / ("tree/" + name), "x");
    testing_support::RecordedLog log({"critical"});
    win32::FailNextCall("DeleteFileInFolderW", win32::ERROR_BUSY);
    At("tree").EmptyDirectory();
    const std::vector<std::string> lines = log.NewLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "critical: Kept the mount point " + dir / "tree\\" + spelt +
                            " and what is mounted there");
    EXPECT_TRUE(testing_support::IsOneLine(lines[0])) << lines[0];
    const std::string kept =
        lines[0].substr(std::string_view("critical: Kept the mount point ").size());
    EXPECT_EQ(
        testing_support::PathNamedBy(kept.substr(0, kept.rfind(" and what is mounted there"))),
        dir / ("tree/" + name));
    EXPECT_TRUE(fs::exists(dir / ("tree/" + name)));
}

// A folder that its owner may not open, as the service sees it when it does not run as root:
// access denied, on that folder.
TEST_F(FileOperations, AFolderThatMayNotBeOpenedIsReportedAsSuch) {
    constexpr uid_t nobody = 65534;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    fs::create_directories(dir / "tree/sub/locked");
    file_test::WriteFile(dir / "tree/sub/locked/file", "x");
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(dir.Path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod((dir / "tree/sub/locked").c_str(), 0), 0);

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        std::string outcome = "emptied";
        if (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
            try {
                At("tree").EmptyDirectory();
            } catch (const FileIOError& error) {
                outcome =
                    std::to_string(error.Code()) + " " + std::string(error.FirstLocation().View());
            }
        } else {
            outcome = "no user change";
        }
        [[maybe_unused]] ssize_t written = ::write(report[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string outcome;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(outcome, "5 " + (dir / "tree\\sub\\locked"));
    ::chmod((dir / "tree/sub/locked").c_str(), 0755);
}

// A folder moved out of the tree while the walk is inside it: coming back up through ".." would
// lead outside, so the walk reaches the folder it came down from again from the top and goes on
// there. What the moved folder held is emptied where it went (the handle follows it), and nothing
// else outside is removed. The folder moved was reached from the top itself, or from a folder
// below it: both ways back are checked alike. When the folder it came down from has left its
// name too, the way back is lost, and the walk stops there with 3.
TEST_F(FileOperations, AWalkNeverClimbsOutOfItsTree) {
    struct Case {
        const char* moved;   // below "tree", once the walk is in the deepest folder
        const char* renamed; // below "tree", at the same moment, or nothing
        const char* walking; // the folder whose way back is lost, as the error names it
    } cases[] = {
        // ".." of "deeper" is still "deep", but ".." of "deep" is now the outside folder, which
        // holds files of the same names as those left in "sub".
        {"sub/deep", nullptr, nullptr},
        // Directly below the top: ".." of "sub" is the outside folder, not the top.
        {"sub", nullptr, nullptr},
        {"sub/deep", "sub", "tree\\sub\\deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.moved) + (c.renamed ? ", the folder above renamed" : ""));
        testing_support::TemporaryDirectory outside;
        fs::create_directories(dir / "tree/sub/deep/deeper");
        for (int i = 0; i < 20; ++i) {
            const std::string name = "f" + std::to_string(i);
            file_test::WriteFile(dir / ("tree/" + name), "x");
            file_test::WriteFile(dir / ("tree/sub/" + name), "x");
            file_test::WriteFile(outside / name, "precious");
        }
        const std::set<std::string> outsideNames = file_test::Names(outside.Path());
        // Moved once the walk has come back up from "deeper", the only folder at that depth.
        const std::string name = fs::path(c.moved).filename();
        win32::RunBeforeNextCall("OpenParentFolderW", [&] {
            fs::rename(dir / ("tree/" + std::string(c.moved)), outside / name);
            if (c.renamed)
                fs::rename(dir / ("tree/" + std::string(c.renamed)),
                           dir / ("tree/" + std::string(c.renamed) + ".renamed"));
        });
        try {
            At("tree").EmptyDirectory();
            EXPECT_EQ(c.walking, nullptr) << "emptied";
            EXPECT_EQ(file_test::Names(dir / "tree"), std::set<std::string>{});
        } catch (const FileIOError& error) {
            ASSERT_NE(c.walking, nullptr) << error.what();
            EXPECT_EQ(error.Code(), win32::ERROR_PATH_NOT_FOUND);
            EXPECT_EQ(error.FirstLocation().View(), dir / c.walking);
        }
        std::set<std::string> expected = outsideNames;
        expected.insert(name);
        EXPECT_EQ(file_test::Names(outside.Path()), expected);
        EXPECT_EQ(file_test::Names(outside / name), std::set<std::string>{});
        for (const std::string& kept : outsideNames)
            EXPECT_EQ(file_test::ReadFile(outside / kept), "precious") << kept;
        win32::ClearInjectedFailures();
        fs::remove_all(dir / "tree");
    }
}

TEST_F(FileOperations, CopyReplacesAReadOnlyTargetAndReportsFailures) {
    file_test::WriteFile(dir / "source", "new");
    file_test::WriteFile(dir / "target", "old");
    MakeReadOnly(dir / "target");
    At("source").CopyTo(At("target"));
    EXPECT_EQ(file_test::ReadFile(dir / "target"), "new");
    EXPECT_EQ(file_test::ReadFile(dir / "source"), "new");

    // An empty folder in the target's place gives way; one with contents is kept and reported.
    fs::create_directory(dir / "folder");
    At("source").CopyTo(At("folder"));
    EXPECT_EQ(file_test::ReadFile(dir / "folder"), "new");
    fs::create_directories(dir / "full/sub");
    EXPECT_EQ(CodeOf<FileIOError>([&] { At("source").CopyTo(At("full")); }), 145);
    EXPECT_TRUE(fs::is_directory(dir / "full/sub"));

    EXPECT_EQ(CodeOf<FileNotFoundError>([&] { At("absent").CopyTo(At("other")); }), 2);
    EXPECT_THROW(At("source").CopyTo(FileLocation()), EmptyFileLocationError);
    win32::FailNextCall("CopyFileW", win32::ERROR_DISK_FULL);
    try {
        At("source").CopyTo(At("third"));
        ADD_FAILURE();
    } catch (const FileCopyError& error) {
        EXPECT_EQ(error.Code(), 112);
        EXPECT_EQ(error.SecondLocation().View(), dir / "third");
    }
}

// A copy that fails for lack of space, before it starts or with its bytes written, leaves the
// target as it was (its contents, its read-only bit, a link as a link) and no temporary file.
TEST_F(FileOperations, ACopyThatFailsLeavesTheTargetAsItWas) {
    testing_support::TemporaryDirectory outside;
    file_test::WriteFile(outside / "file", "outside");
    file_test::WriteFile(dir / "source", std::string(70000, 'n'));
    struct Case {
        const char* target;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"plain", [](const std::string& path) { file_test::WriteFile(path, "old"); }},
        {"read-only",
         [](const std::string& path) {
             file_test::WriteFile(path, "old");
             MakeReadOnly(path);
         }},
        {"link", [&](const std::string& path) { fs::create_symlink(outside / "file", path); }},
        {"absent", [](const std::string&) {}},
    };
    for (const char* operation : {"CopyFileW", "WriteFile"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.target) + ", failing " + operation);
            const std::string target = dir / c.target;
            c.plant(target);
            const std::set<std::string> names = file_test::Names(dir.Path());
            const std::string before = file_test::ReadFile(target);
            const bool readOnly = fs::exists(target) && file_test::IsReadOnly(target);
            win32::FailNextCall(operation, win32::ERROR_DISK_FULL);
            try {
                At("source").CopyTo(At(c.target));
                ADD_FAILURE() << "copied";
            } catch (const FileCopyError& error) {
                EXPECT_EQ(error.Code(), 112);
                EXPECT_EQ(error.SecondLocation().View(), target);
            }
            EXPECT_EQ(file_test::Names(dir.Path()), names);
            EXPECT_EQ(file_test::ReadFile(target), before);
            EXPECT_EQ(fs::is_symlink(target), std::string_view(c.target) == "link");
            EXPECT_EQ(fs::exists(target) && file_test::IsReadOnly(target), readOnly);
            EXPECT_EQ(file_test::ReadFile(outside / "file"), "outside");
            fs::remove(target);
        }
    }
}

TEST_F(FileOperations, ASourceThatCannotBeCopiedLeavesTheTargetInPlace) {
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "absent", dir / "dangling");
    struct Case {
        const char* source;
        std::int32_t code;
    } cases[] = {{"folder", 5}, {"fifo", 5}, {"dangling", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        file_test::WriteFile(dir / "target", "kept");
        try {
            At(c.source).CopyTo(At("target"));
            ADD_FAILURE() << "copied";
        } catch (const FileIOError& error) {
            EXPECT_EQ(error.Code(), c.code);
            EXPECT_EQ(error.FirstLocation().View(), dir / c.source);
        }
        EXPECT_EQ(file_test::ReadFile(dir / "target"), "kept");
    }
}

TEST_F(FileOperations, CopyOntoTheSourceItselfIsRefusedAndLosesNothing) {
    file_test::WriteFile(dir / "source", "precious");
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir.Path(), dir / "sub/alias");
    for (const char* target : {"source", "./source", "sub/../source", "sub\\alias\\source"}) {
        SCOPED_TRACE(target);
        try {
            At("source").CopyTo(At(target));
            ADD_FAILURE() << "copied onto itself";
        } catch (const FileCopyError& error) {
            EXPECT_EQ(typeid(error), typeid(FileCopyError));
            EXPECT_EQ(error.Code(), 0);
            EXPECT_EQ(error.SecondLocation().View(), dir / target);
        }
        EXPECT_EQ(file_test::ReadFile(dir / "source"), "precious");
    }
    // A link, or a hard link, in the target's place is another entry: it is removed, never
    // followed, and the copy goes ahead.
    fs::create_symlink(dir / "source", dir / "link");
    fs::create_hard_link(dir / "source", dir / "hard-link");
    for (const char* target : {"link", "hard-link"}) {
        SCOPED_TRACE(target);
        At("source").CopyTo(At(target));
        EXPECT_FALSE(fs::is_symlink(dir / target));
        EXPECT_EQ(fs::hard_link_count(dir / target), 1u);
        EXPECT_EQ(file_test::ReadFile(dir / target), "precious");
        EXPECT_EQ(file_test::ReadFile(dir / "source"), "precious");
    }
}

TEST_F(FileOperations, MoveKeepsReadOnlyAndRefusesKindChanges) {
    file_test::WriteFile(dir / "locked", "data");
    MakeReadOnly(dir / "locked");
    file_test::WriteFile(dir / "target", "old");
    MakeReadOnly(dir / "target");
    At("locked").MoveTo(At("target"));
    EXPECT_EQ(file_test::ReadFile(dir / "target"), "data");
    EXPECT_TRUE(file_test::IsReadOnly(dir / "target"));
    EXPECT_FALSE(fs::exists(dir / "locked"));

    fs::create_directory(dir / "folder");
    file_test::WriteFile(dir / "file", "x");
    try {
        At("file").MoveTo(At("folder"));
        ADD_FAILURE();
    } catch (const DirectoryFoundError& error) {
        EXPECT_EQ(error.FirstLocation().View(), dir / "folder");
    }
    EXPECT_EQ(CodeOf<FileNotFoundError>([&] { At("absent").MoveTo(At("x")); }), 2);
    win32::FailNextCall("MoveFileExW", win32::ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(CodeOf<FileMoveError>([&] { At("file").MoveTo(At("moved")); }), 17);
    EXPECT_EQ(file_test::ReadFile(dir / "file"), "x");
}

TEST_F(FileOperations, ExchangeSwapsTwoFoldersOrReportsWhyNot) {
    fs::create_directory(dir / "staged");
    file_test::WriteFile(dir / "staged/file", "new");
    fs::create_directory(dir / "site");
    file_test::WriteFile(dir / "site/file", "old");
    At("staged").ExchangeWith(At("site"));
    EXPECT_EQ(file_test::ReadFile(dir / "site/file"), "new");
    EXPECT_EQ(file_test::ReadFile(dir / "staged/file"), "old");

    EXPECT_EQ(CodeOf<FileNotFoundError>([&] { At("absent").ExchangeWith(At("site")); }), 2);
    EXPECT_EQ(CodeOf<FileNotFoundError>([&] { At("site").ExchangeWith(At("absent")); }), 2);
    EXPECT_THROW(At("site").ExchangeWith(FileLocation()), EmptyFileLocationError);
    win32::FailNextCall("ExchangeNames", win32::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(CodeOf<FileMoveError>([&] { At("staged").ExchangeWith(At("site")); }), 50);
    EXPECT_EQ(file_test::ReadFile(dir / "site/file"), "new");
}

TEST_F(FileOperations, MoveAcrossFileSystemsKeepsReadOnly) {
    struct stat here, there;
    if (::stat("/dev/shm", &there) != 0 || ::stat(dir.Path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    std::string source = "/dev/shm/zel-move-" + std::to_string(::getpid());
    file_test::WriteFile(source, "across");
    MakeReadOnly(source);
    FileLocation(source).MoveTo(At("moved"));
    EXPECT_EQ(file_test::ReadFile(dir / "moved"), "across");
    EXPECT_TRUE(file_test::IsReadOnly(dir / "moved"));
    EXPECT_FALSE(fs::exists(source));
}

} // namespace
