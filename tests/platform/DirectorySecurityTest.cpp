#include "platform/DirectorySecurity.h"

#include "foundation/core/WindowsError.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/TreeWalk.h"
#include "support/FolderMovers.h"
#include "support/FolderRemovers.h"
#include "support/OpenFileLimit.h"
#include "support/ReplacedEntries.h"
#include "support/RotatingWorker.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "support/UnusualEntries.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void MakeDirectory(const std::string& path, mode_t mode = 0755) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void MakeFile(const std::string& path, mode_t mode) {
    std::ofstream(path) << "content";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(AccessRules, EachModeAddsOneTrusteeAndInheritanceFollowsTheFlag) {
    for (int mode = 0; mode <= 2; ++mode) {
        for (bool inherit : {false, true}) {
            AccessRules rules(mode, inherit);
            ASSERT_EQ(rules.Count(), static_cast<win32::DWORD>(mode + 1));
            for (win32::DWORD i = 0; i < rules.Count(); ++i) {
                const auto& entry = rules.Entries()[i];
                EXPECT_EQ(entry.grfAccessPermissions, win32::GENERIC_ALL);
                EXPECT_EQ(entry.grfAccessMode, win32::SET_ACCESS);
                EXPECT_EQ(entry.grfInheritance, inherit ? 3u : 0u);
            }
        }
    }
    AccessRules widest(2, false);
    EXPECT_EQ(widest.Entries()[2].Trustee.TrusteeForm, win32::TRUSTEE_IS_NAME);
    EXPECT_STREQ(static_cast<const char*>(widest.Entries()[2].Trustee.ptstrName), "CURRENT_USER");
}

TEST(DirectorySecurity, ProtectsADirectoryAndLeavesFilesAlone) {
    testing_support::TemporaryDirectory dir;
    std::string folder = dir / "logs";
    std::string file = dir / "file.txt";
    MakeDirectory(folder, 0777);
    MakeFile(file, 0644);

    EXPECT_FALSE(HasProtectedAutoInheritedDacl(FileLocation(folder)));
    SetDirectorySecurity(FileLocation(folder), 1);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_TRUE(HasProtectedAutoInheritedDacl(FileLocation(folder)));

    SetDirectorySecurity(FileLocation(file), 1);
    EXPECT_EQ(ModeOf(file), 0644u);
    EXPECT_THROW(SetDirectorySecurity(FileLocation(dir / "absent"), 1), InvalidFileAttrs);
    EXPECT_FALSE(HasProtectedAutoInheritedDacl(FileLocation(dir / "absent")));
}

TEST(DirectorySecurity, TreeWalkTreatsLinksAsLeavesAndKeepsExecuteBits) {
    testing_support::TemporaryDirectory dir;
    std::string outside = dir / "outside";
    MakeDirectory(outside, 0755);
    MakeFile(outside + "/shared.txt", 0644);

    std::string tree = dir / "app";
    MakeDirectory(tree, 0755);
    MakeDirectory(tree + "/bin", 0775);
    MakeFile(tree + "/bin/node", 0755);
    MakeFile(tree + "/index.js", 0666);
    ASSERT_EQ(::symlink(tree.c_str(), (tree + "/bin/loop").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/linked").c_str()), 0);

    SetTreeSecurity(FileLocation(tree), 2, true);

    EXPECT_EQ(ModeOf(tree), 0700u);
    EXPECT_EQ(ModeOf(tree + "/bin"), 0700u);
    EXPECT_EQ(ModeOf(tree + "/bin/node"), 0700u);
    EXPECT_EQ(ModeOf(tree + "/index.js"), 0600u);
    EXPECT_EQ(ModeOf(outside), 0755u);
    EXPECT_EQ(ModeOf(outside + "/shared.txt"), 0644u);
}

// A folder of the tree swapped for a link after the walk checked it and before it lists it: the
// walk goes on with the folder it opened, and nothing outside the tree changes.
TEST(DirectorySecurity, TreeWalkKeepsToTheFolderItCheckedWhenItIsSwappedForALink) {
    testing_support::TemporaryDirectory dir;
    std::string outside = dir / "outside";
    MakeDirectory(outside, 0755);
    MakeFile(outside + "/file", 0644);
    std::string tree = dir / "app";
    MakeDirectory(tree, 0755);
    MakeDirectory(tree + "/sub", 0755);
    MakeFile(tree + "/sub/file", 0644);

    // The walk lists the top folder first and "sub" second: the swap comes at the second.
    auto swapSub = [&] {
        ASSERT_EQ(::rename((tree + "/sub").c_str(), (tree + "/real").c_str()), 0);
        ASSERT_EQ(::symlink(outside.c_str(), (tree + "/sub").c_str()), 0);
    };
    for (const char* listing : {"FindFirstFileW", "ListFolderW"}) {
        win32::RunBeforeNextCall(listing,
                                 [&, listing] { win32::RunBeforeNextCall(listing, swapSub); });
    }
    SetTreeSecurity(FileLocation(tree), 2, true);
    win32::ClearInjectedFailures();

    EXPECT_EQ(ModeOf(outside), 0755u);
    EXPECT_EQ(ModeOf(outside + "/file"), 0644u);
    EXPECT_EQ(ModeOf(tree + "/real"), 0700u);
    EXPECT_EQ(ModeOf(tree + "/real/file"), 0600u);
}

// Names Windows would refuse but Linux allows are entries like any other: the walk reaches them.
TEST(DirectorySecurity, TreeWalkReachesNamesWindowsWouldRefuse) {
    testing_support::TemporaryDirectory dir;
    std::string tree = dir / "work";
    MakeDirectory(tree, 0755);
    MakeDirectory(tree + "/a", 0755);
    MakeFile(tree + "/a/b", 0644);
    for (const char* name : {"x:y", "aux", "q?", "tail.", "zz"})
        MakeFile(tree + "/" + name, 0644);

    EXPECT_NO_THROW(SetTreeSecurity(FileLocation(tree), 2, true));

    EXPECT_EQ(ModeOf(tree), 0700u);
    for (const char* name : {"a/b", "x:y", "aux", "q?", "tail.", "zz"})
        EXPECT_EQ(ModeOf(tree + "/" + name), 0600u) << name;
}

// A name holding a '\\' (an application ported from Windows that joins paths by hand makes them)
// is an entry like any other: at the top and deeper, a file or a folder with files, it is locked
// down, and never leads the walk outside ("..\\outside" is no way up).
TEST(DirectorySecurity, TreeWalkLocksDownNamesHoldingABackslash) {
    testing_support::TemporaryDirectory dir;
    const std::string outside = dir / "outside";
    MakeDirectory(outside, 0777);
    MakeFile(outside + "/file", 0666);
    const std::string tree = dir / "app";
    MakeDirectory(tree, 0777);
    MakeDirectory(tree + "/data", 0777);
    struct Entry {
        const char* path; // below the tree
        bool folder;
        mode_t made;
        mode_t locked; // a file keeps its owner's execute bit
    } entries[] = {
        {"sessions\\abc", false, 0666, 0600},
        {"cache\\tmp", true, 0777, 0700},
        {"cache\\tmp/file", false, 0666, 0600},
        {"cache\\tmp/run\\me", false, 0777, 0700},
        {"data/sessions\\abc", false, 0666, 0600},
        {"data/..\\..\\outside", true, 0777, 0700},
        {"data/..\\..\\outside/file", false, 0666, 0600},
    };
    for (const Entry& entry : entries) {
        if (entry.folder)
            MakeDirectory(tree + "/" + entry.path, entry.made);
        else
            MakeFile(tree + "/" + entry.path, entry.made);
    }

    SetTreeSecurity(FileLocation(tree), 2, true);

    for (const Entry& entry : entries)
        EXPECT_EQ(ModeOf(tree + "/" + entry.path), entry.locked) << entry.path;
    EXPECT_EQ(ModeOf(tree + "/data"), 0700u);
    EXPECT_EQ(ModeOf(outside), 0777u);
    EXPECT_EQ(ModeOf(outside + "/file"), 0666u);
}

// A volume mounted inside the tree (a bind mount, as container volumes are, or a file system of
// its own) is no part of it: nothing on it changes, neither owner nor mode, while the rest is
// locked down. The top is the folder asked for: on a volume of its own, it is locked down all
// the same.
TEST(DirectorySecurity, TreeWalkLeavesAMountedVolumeAsItIs) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    constexpr uid_t stranger = 65534;
    testing_support::TemporaryDirectory dir;
    const std::string volume = dir / "volume";
    MakeDirectory(volume, 0755);
    MakeDirectory(volume + "/sessions", 0755);
    MakeFile(volume + "/sessions/abc", 0644);
    MakeFile(volume + "/db", 0666);
    for (const char* path : {"", "/sessions", "/sessions/abc", "/db"})
        ASSERT_EQ(::lchown((volume + path).c_str(), stranger, stranger), 0);
    const std::string tree = dir / "app";
    MakeDirectory(tree, 0777);
    MakeDirectory(tree + "/data", 0777);
    MakeDirectory(tree + "/cache", 0777);
    MakeDirectory(tree + "/cache/scratch", 0777);
    MakeFile(tree + "/index.js", 0666);
    MakeFile(tree + "/settings.json", 0666);
    MakeFile(dir / "settings.json", 0666);
    ASSERT_EQ(::lchown((dir / "settings.json").c_str(), stranger, stranger), 0);
    const testing_support::ScopedMount data(volume, tree + "/data");
    const testing_support::ScopedMount scratch("", tree + "/cache/scratch");
    // A file of a volume bound onto a file of the tree.
    const testing_support::ScopedMount settings(dir / "settings.json", tree + "/settings.json");
    ASSERT_EQ(::chmod((tree + "/cache/scratch").c_str(), 0777), 0);
    MakeFile(tree + "/cache/scratch/tmp", 0666);

    SetTreeSecurity(FileLocation(tree), 2, true);

    for (const char* path : {"", "/sessions", "/sessions/abc", "/db"}) {
        struct stat status {};
        ASSERT_EQ(::lstat((volume + path).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, stranger) << path;
    }
    EXPECT_EQ(ModeOf(volume), 0755u);
    EXPECT_EQ(ModeOf(volume + "/sessions"), 0755u);
    EXPECT_EQ(ModeOf(volume + "/sessions/abc"), 0644u);
    EXPECT_EQ(ModeOf(volume + "/db"), 0666u);
    EXPECT_EQ(ModeOf(dir / "settings.json"), 0666u);
    struct stat bound {};
    ASSERT_EQ(::lstat((dir / "settings.json").c_str(), &bound), 0);
    EXPECT_EQ(bound.st_uid, stranger);
    EXPECT_EQ(ModeOf(tree + "/cache/scratch"), 0777u);
    EXPECT_EQ(ModeOf(tree + "/cache/scratch/tmp"), 0666u);
    EXPECT_EQ(ModeOf(tree), 0700u);
    EXPECT_EQ(ModeOf(tree + "/cache"), 0700u);
    EXPECT_EQ(ModeOf(tree + "/index.js"), 0600u);

    SetTreeSecurity(FileLocation(tree + "/cache/scratch"), 2, true);
    EXPECT_EQ(ModeOf(tree + "/cache/scratch"), 0700u);
    EXPECT_EQ(ModeOf(tree + "/cache/scratch/tmp"), 0600u);
}

// Whether anything below and including `top` may be written by its group or by others.
std::vector<std::string> GroupOrWorldWritable(const std::string& top) {
    std::vector<std::string> found;
    if (ModeOf(top) & (S_IWGRP | S_IWOTH))
        found.push_back(top);
    std::error_code ignored; // entries that go while the tree is looked at
    for (auto it = fs::recursive_directory_iterator(top, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) == 0 && !S_ISLNK(status.st_mode) &&
            (status.st_mode & (S_IWGRP | S_IWOTH)))
            found.push_back(it->path());
    }
    return found;
}

// An entry that was listed and is gone when the walk reaches it was removed meanwhile: it is
// passed over and the walk goes on, whether it was a file or a folder.
TEST(DirectorySecurity, TreeWalkPassesOverEntriesThatVanish) {
    testing_support::TemporaryDirectory dir;
    const std::string tree = dir / "app";
    MakeDirectory(tree, 0777);
    MakeDirectory(tree + "/busy", 0777);
    for (const char* name : {"/busy/tmp1", "/busy/tmp2", "/busy/tmp3"})
        MakeFile(tree + name, 0666);
    MakeDirectory(tree + "/busy/tmpdir", 0777);
    MakeDirectory(tree + "/busy/kept", 0777);
    MakeFile(tree + "/busy/kept/file", 0666);
    // The top is opened first, then "busy"; before the first entry of "busy" is opened, its
    // short-lived entries go.
    win32::RunBeforeNextCall("OpenEntryW", [&] {
        win32::RunBeforeNextCall("OpenEntryW", [&] {
            win32::RunBeforeNextCall("OpenEntryW", [&] {
                for (const char* name : {"/busy/tmp1", "/busy/tmp2", "/busy/tmp3", "/busy/tmpdir"})
                    fs::remove(tree + name);
            });
        });
    });
    EXPECT_NO_THROW(SetTreeSecurity(FileLocation(tree), 2, true));
    win32::ClearInjectedFailures();
    EXPECT_EQ(GroupOrWorldWritable(tree), std::vector<std::string>{});
}

// A lock-down beside a folder where short-lived files come and go, as an application's are,
// succeeds every time and leaves nothing that its group or others may write.
TEST(DirectorySecurity, TreeWalkSucceedsBesideFilesThatComeAndGo) {
    testing_support::TemporaryDirectory dir;
    const std::string tree = dir / "app";
    MakeDirectory(tree, 0777);
    MakeDirectory(tree + "/aa-busy", 0777);
    for (int i = 0; i < 40; ++i) {
        MakeDirectory(tree + "/folder" + std::to_string(i), 0777);
        MakeFile(tree + "/folder" + std::to_string(i) + "/file", 0666);
    }
    std::atomic<bool> stop{false};
    // Keeps about a hundred files, each gone soon after it came; made without group or other
    // access, as the walk would leave them.
    std::thread churn([&] {
        for (long i = 0; !stop; ++i) {
            const int file = ::open((tree + "/aa-busy/tmp" + std::to_string(i)).c_str(),
                                    O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (file >= 0)
                ::close(file);
            if (i >= 100)
                ::unlink((tree + "/aa-busy/tmp" + std::to_string(i - 100)).c_str());
        }
    });
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        for (int i = 0; i < 40; ++i) {
            ::chmod((tree + "/folder" + std::to_string(i)).c_str(), 0777);
            ::chmod((tree + "/folder" + std::to_string(i) + "/file").c_str(), 0666);
        }
        ::chmod((tree + "/aa-busy").c_str(), 0777);
        try {
            SetTreeSecurity(FileLocation(tree), 2, true);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        EXPECT_EQ(GroupOrWorldWritable(tree), std::vector<std::string>{});
    }
    stop = true;
    churn.join();
}

// A folder removed with all it holds by another program at each moment of the lock-down's walk
// (between its opening and its listing, while it is listed, while the walk climbs back to it), or
// the top itself: what is gone is passed over, and the lock-down goes on with the rest of the
// tree, so nothing left in it is open to others.
TEST(DirectorySecurity, TreeWalkPassesOverAFolderRemovedBesideIt) {
    for (const testing_support::RemovalMoment& moment : testing_support::RemovalMoments()) {
        SCOPED_TRACE(moment.what);
        testing_support::TemporaryDirectory dir;
        const std::string tree = dir / "app";
        testing_support::MakeTreeForRemovalMoments(tree);
        std::atomic<bool> removed{false};
        testing_support::RemoveAt(moment, tree, removed);
        try {
            SetTreeSecurity(FileLocation(tree), 2, true);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        win32::ClearInjectedFailures();
        EXPECT_TRUE(removed);
        if (*moment.removed == '\0') {
            EXPECT_FALSE(fs::exists(tree));
            continue;
        }
        EXPECT_EQ(GroupOrWorldWritable(tree), std::vector<std::string>{});
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ModeOf(tree + "/z" + std::to_string(i)), 0600u) << i;
    }
}

// Folders of the tree removed with all they hold by another program while the lock-down is
// inside them, as an operator's clean-up job does, or moved to another folder of the tree and
// back, as an application's worker moves finished folders to where they are picked up, beside
// many files that others may write. What is gone is passed over; from a folder moved, the way
// back up leads elsewhere, and the lock-down reaches the folder it came from again from the top.
// Either way it goes on, every run, and leaves nothing open that stayed where it was: a folder
// moved into a folder walked already may escape it, as an entry moved to another folder escapes
// any walk.
TEST(DirectorySecurity, TreeWalkBesideARemoverOrAMoverOfFoldersLocksDownTheRest) {
    constexpr int runs = 8;
    constexpr int subtrees = 24;
    constexpr int files = 400;
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moved" : "removed");
        int raced = 0;
        for (int run = 0; run < runs; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            testing_support::TemporaryDirectory dir;
            const std::string tree = dir / "app";
            MakeDirectory(tree, 0777);
            MakeDirectory(tree + "/picked", 0777);
            std::vector<std::string> folders;
            std::vector<std::pair<std::string, std::string>> moves;
            for (int i = 0; i < subtrees; ++i) {
                folders.push_back(tree + "/sub" + std::to_string(i));
                testing_support::MakeRemovableFolder(folders.back(), 3, 8);
                moves.emplace_back(folders.back() + "/d", tree + "/picked/d" + std::to_string(i));
            }
            for (int i = 0; i < files; ++i)
                MakeFile(tree + "/file" + std::to_string(i), 0666);
            std::optional<testing_support::FolderRemovers> remover;
            std::optional<testing_support::FolderMovers> mover;
            if (moving)
                mover.emplace(moves);
            else
                remover.emplace(folders, 1);
            try {
                SetTreeSecurity(FileLocation(tree), 2, true);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
            if (moving) {
                mover->Stop();
                raced += mover->Moves() > 0;
            } else {
                remover->Stop();
                EXPECT_TRUE(remover->Started());
                raced += remover->Removed() > 0;
            }
            win32::ClearInjectedFailures();
            std::vector<std::string> left;
            for (const std::string& path : GroupOrWorldWritable(tree))
                if (!moving || path.find("/d") == std::string::npos)
                    left.push_back(path);
            EXPECT_TRUE(left.empty()) << left.size() << " left open, " << left.front();
        }
        RecordProperty(moving ? "runs moved" : "runs raced", raced);
        EXPECT_GT(raced, 0);
    }
}

// Folders renamed after the walk listed them and before it reached them: the walk lists the
// folder again and locks down what it finds under the new names; while they keep being renamed
// it gives up with a file error instead of reporting a tree it did not cover.
TEST(DirectorySecurity, TreeWalkFollowsFoldersRenamedBesideIt) {
    testing_support::TemporaryDirectory dir;
    const std::string tree = dir / "app";
    MakeDirectory(tree, 0777);
    for (int i = 0; i < 5; ++i) {
        MakeDirectory(tree + "/folder" + std::to_string(i), 0777);
        MakeFile(tree + "/folder" + std::to_string(i) + "/file", 0666);
    }
    // Every folder gets a new name each time the walk is about to open an entry below the top
    // (the top is opened first): once, or again and again.
    int renames = 0;
    std::function<void()> rename = [&] {
        for (const auto& entry : std::vector<fs::directory_entry>(fs::directory_iterator(tree),
                                                                  fs::directory_iterator()))
            fs::rename(entry.path(), entry.path().string() + "x");
        ++renames;
    };
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "renamed again and again" : "renamed once");
        renames = 0;
        std::function<void()> renaming = [&] {
            rename();
            if (again)
                win32::RunBeforeNextCall("OpenEntryW", renaming);
        };
        win32::RunBeforeNextCall("OpenEntryW",
                                 [&] { win32::RunBeforeNextCall("OpenEntryW", renaming); });
        try {
            SetTreeSecurity(FileLocation(tree), 2, true);
            EXPECT_FALSE(again) << "reported as covered";
            EXPECT_EQ(GroupOrWorldWritable(tree), std::vector<std::string>{});
        } catch (const FileNotFoundError& error) {
            EXPECT_TRUE(again) << error.what();
            EXPECT_EQ(error.FirstLocation().View(), tree);
            EXPECT_FALSE(GroupOrWorldWritable(tree).empty());
        }
        win32::ClearInjectedFailures();
        EXPECT_EQ(renames > 1, again) << renames;
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            fs::permissions(entry.path(), fs::perms::all);
        ::chmod(tree.c_str(), 0777);
    }
}

// The same beside another process's thread that renames folders back and forth as the walk
// runs: whatever the timing, a lock-down that reports success leaves nothing that the group or
// others may write, and one that cannot cover the tree says so.
TEST(DirectorySecurity, TreeWalkNeverReportsSuccessBesideFoldersRenamedBackAndForth) {
    testing_support::TemporaryDirectory dir;
    const std::string tree = dir / "app";
    MakeDirectory(tree, 0777);
    constexpr int folders = 20;
    constexpr int files = 40;
    auto folder = [&](int i, bool renamed) {
        return tree + "/folder" + std::to_string(i) + (renamed ? ".renamed" : "");
    };
    for (int i = 0; i < folders; ++i) {
        MakeDirectory(folder(i, false), 0777);
        for (int f = 0; f < files; ++f)
            MakeFile(folder(i, false) + "/file" + std::to_string(f), 0666);
    }
    int covered = 0;
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::atomic<bool> stop{false};
        std::thread renamer([&] {
            for (bool renamed = false; !stop; renamed = !renamed)
                for (int i = 0; i < folders; ++i)
                    ::rename(folder(i, renamed).c_str(), folder(i, !renamed).c_str());
        });
        bool succeeded = false;
        try {
            SetTreeSecurity(FileLocation(tree), 2, true);
            succeeded = true;
        } catch (const FileIOError& error) {
            EXPECT_EQ(error.Code(), win32::ERROR_FILE_NOT_FOUND) << error.what();
        }
        stop = true;
        renamer.join();
        if (succeeded) {
            ++covered;
            EXPECT_EQ(GroupOrWorldWritable(tree), std::vector<std::string>{});
        }
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
        ::chmod(tree.c_str(), 0777);
    }
    RecordProperty("covered", covered);
}

// A name that another entry stands in for when the walk opens it (the one listed renamed away in
// its folder, a new file or folder made at its name, as a log rotation or a save by renaming does)
// no longer holds the entry listed: the lock-down locks down what it opened, never goes below it
// as the listed folder, and looks for the listed entry where it went, at the top and deep, a
// file, a read-only file or a folder. It never reports success while an entry it listed is still
// open to others.
TEST(DirectorySecurity, TreeWalkLocksDownAnEntryReplacedAtItsNameWhereItWent) {
    using testing_support::ReplaceableTree;
    using Kind = testing_support::ReplacedEntries::Kind;
    struct Case {
        const char* what;
        ReplaceableTree shape;
        Kind kind;
    } cases[] = {
        {"at the top, by files", ReplaceableTree::Top, Kind::File},
        {"at the top, by folders", ReplaceableTree::Top, Kind::Folder},
        {"deep files by files", ReplaceableTree::DeepFiles, Kind::File},
        {"deep files by folders", ReplaceableTree::DeepFiles, Kind::Folder},
        {"deep folders by files", ReplaceableTree::DeepFolders, Kind::File},
        {"deep folders by folders", ReplaceableTree::DeepFolders, Kind::Folder},
        {"a deep file alone by a file", ReplaceableTree::DeepFile, Kind::File},
        {"a deep folder alone by an empty folder", ReplaceableTree::DeepFolder, Kind::EmptyFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TemporaryDirectory dir;
        const std::string tree = dir / "app";
        testing_support::MakeReplaceableTree(tree, c.shape);
        testing_support::ReplacedEntries entries(tree);
        const bool top = c.shape == ReplaceableTree::Top;
        // The lock-down opens every entry it reaches.
        entries.ReplaceAt({top ? "" : "x/y", top ? 1 : 3, {{"OpenEntryW"}}, c.kind});
        try {
            SetTreeSecurity(FileLocation(tree), 2, true);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        win32::ClearInjectedFailures();
        EXPECT_GT(entries.Replaced(), 0);
        EXPECT_EQ(entries.OpenToOthers(), std::vector<std::string>{});
        // What stands at the names is locked down too.
        EXPECT_EQ(GroupOrWorldWritable(tree), std::vector<std::string>{});
    }
}

// The entries listed moved on again each time the walk has listed their folder and opens one of
// them, a chain of names: the lock-down follows them from name to name. Moved on after more
// listings than the bound allows, the folder ends the walk with the file not found, on that
// folder, never with success.
TEST(DirectorySecurity, TreeWalkFollowsAnEntryReplacedAgainAndAgainOrSaysItCannot) {
    using Kind = testing_support::ReplacedEntries::Kind;
    const int bound = static_cast<int>(TreeWalk::RelistingLimit);
    for (const int times : {5, bound, bound + 1}) {
        SCOPED_TRACE(std::to_string(times) + " times");
        testing_support::TemporaryDirectory dir;
        const std::string tree = dir / "app";
        testing_support::MakeReplaceableTree(tree, testing_support::ReplaceableTree::DeepFiles);
        testing_support::ReplacedEntries entries(tree);
        entries.ReplaceAt({"x/y", 3, {{"OpenEntryW"}}, Kind::File, times});
        const bool covered = testing_support::WalkCovered(
            [&] { SetTreeSecurity(FileLocation(tree), 2, true); }, tree + "\\x\\y");
        win32::ClearInjectedFailures();
        EXPECT_EQ(covered, times <= bound);
        EXPECT_EQ(entries.OpenToOthers().empty(), covered);
        if (covered) {
            EXPECT_EQ(entries.Replaced(), 3 * times);
        }
    }
}

// Beside a worker of the application that renames each of 3,000 log files away in their folder and
// makes a new one at its name, while the lock-down runs: whatever the timing, a lock-down that
// reports success leaves none of the files it listed open to others, and one that cannot cover the
// folder says so. Counted, not timed: the runs in which the worker replaced files while the walk
// ran, which each run is meant to be.
TEST(DirectorySecurity, TreeWalkBesideFilesRotatedAwayNeverLeavesOneListedOpen) {
    constexpr int files = 3000;
    testing_support::TemporaryDirectory dir;
    const std::string tree = dir / "app";
    int raced = 0;
    int coveredRuns = 0;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        MakeDirectory(tree, 0777);
        std::vector<std::string> logs;
        for (int i = 0; i < files; ++i) {
            logs.push_back(tree + "/app" + std::to_string(i) + ".log");
            MakeFile(logs.back(), 0666);
        }
        testing_support::ReplacedEntries entries(tree);
        testing_support::RotatingWorker worker(logs);
        const bool covered =
            testing_support::WalkCovered([&] { SetTreeSecurity(FileLocation(tree), 2, true); });
        raced += worker.Rotated() > 0;
        coveredRuns += covered;
        worker.Stop();
        EXPECT_TRUE(worker.Started());
        win32::ClearInjectedFailures();
        const std::vector<std::string> open = entries.OpenToOthers();
        EXPECT_TRUE(!covered || open.empty())
            << open.size() << " of " << files << " open, " << open.front();
        fs::remove_all(tree);
    }
    RecordProperty("runs raced", raced);
    RecordProperty("runs covered", coveredRuns);
    EXPECT_GT(raced, 0);
}

// The modes of the folders of a chain and of its file, from the top down, reached one folder at
// a time: deeper than a path can spell.
std::vector<mode_t> ChainModes(const std::string& top) {
    std::vector<mode_t> modes;
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (struct stat info{};
         folder >= 0 && ::fstatat(folder, "d", &info, AT_SYMLINK_NOFOLLOW) == 0;) {
        modes.push_back(info.st_mode & 07777);
        const int below = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = below;
    }
    if (folder >= 0)
        ::close(folder);
    return modes;
}

// A tree far deeper than a path can spell, under a limit of open descriptors that leaves a few
// spare: every folder and the file at the bottom are locked down.
TEST(DirectorySecurity, TreeWalkReachesAnyDepthWithAFewDescriptors) {
    constexpr int depth = 3000;
    testing_support::TemporaryDirectory dir;
    const std::string tree = dir / "app";
    MakeDirectory(tree, 0755);
    testing_support::MakeFolderChain(tree, depth);
    {
        const testing_support::OpenFileLimit limit(testing_support::OpenFileLimit::OpenNow() + 8);
        SetTreeSecurity(FileLocation(tree), 2, true);
    }
    std::vector<mode_t> expected(depth, 0700);
    expected.push_back(0600);
    EXPECT_EQ(ChainModes(tree), expected);
}

TEST(DirectorySecurity, MissingTreeIsLeftAlone) {
    testing_support::TemporaryDirectory dir;
    EXPECT_NO_THROW(SetTreeSecurity(FileLocation(dir / "absent"), 0, false));
}

TEST(DirectorySecurity, RefusedOwnerChangeTakesOwnershipAndRetries) {
    testing_support::TemporaryDirectory dir;
    std::string folder = dir / "data";
    MakeDirectory(folder, 0777);
    AccessRules rules(0, false);
    win32::FailNextCall("SetNamedSecurityInfoW", win32::ERROR_ACCESS_DENIED);
    ApplyAccessRules(FileLocation(folder), rules, nullptr,
                     win32::OWNER_SECURITY_INFORMATION | win32::DACL_SECURITY_INFORMATION);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(win32::IsPrivilegeEnabled("SeTakeOwnershipPrivilege"), ::geteuid() == 0);

    win32::FailNextCall("SetNamedSecurityInfoW", win32::ERROR_ACCESS_DENIED, 2);
    try {
        ApplyAccessRules(FileLocation(folder), rules, nullptr, win32::DACL_SECURITY_INFORMATION);
        FAIL() << "a second refusal was not reported";
    } catch (const Windows::Error& error) {
        EXPECT_EQ(error.Code(), win32::ERROR_ACCESS_DENIED);
    }
}

} // namespace
