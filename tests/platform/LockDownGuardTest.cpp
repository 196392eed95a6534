#include "platform/LockDownGuard.h"

#include "foundation/files/FileIOError.h"
#include "platform/DirectorySecurity.h"
#include "support/LockDownGuardForTest.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The system's folders as the guard must treat them, written out here apart from the guard's own
// table: how far each one's protection reaches.
struct SystemFolder {
    std::string path;
    GuardedReach reach;
};
const SystemFolder systemFolders[] = {
    {"/etc", GuardedReach::WholeTree},
    {"/usr", GuardedReach::WholeTree},
    {"/boot", GuardedReach::WholeTree},
    {"/bin", GuardedReach::WholeTree},
    {"/sbin", GuardedReach::WholeTree},
    {"/lib", GuardedReach::WholeTree},
    {"/lib32", GuardedReach::WholeTree},
    {"/lib64", GuardedReach::WholeTree},
    {"/libx32", GuardedReach::WholeTree},
    {"/dev", GuardedReach::WholeTree},
    {"/proc", GuardedReach::WholeTree},
    {"/sys", GuardedReach::WholeTree},
    {"/run", GuardedReach::WholeTree},
    {"/var", GuardedReach::ItselfAndChildren},
    {"/home", GuardedReach::ItselfAndChildren},
    {"/usr/local", GuardedReach::ItselfAndChildren},
    {"/opt", GuardedReach::Itself},
    {"/srv", GuardedReach::Itself},
    {"/mnt", GuardedReach::Itself},
    {"/media", GuardedReach::Itself},
    {"/tmp", GuardedReach::Itself},
    {"/root", GuardedReach::Itself},
};

// What the guard must say of a location `depth` folders below `folder`, spelled `spelled`.
std::string ExpectedRefusal(const SystemFolder& folder, int depth, const std::string& spelled) {
    const std::string quoted = "\"" + spelled + "\"";
    if (depth == 0)
        return quoted + " is the system folder \"" + folder.path + "\"";
    if (folder.reach == GuardedReach::WholeTree)
        return quoted + " lies in the system folder \"" + folder.path + "\"";
    if (folder.reach == GuardedReach::ItselfAndChildren && depth == 1)
        return quoted + " is a folder directly in the system folder \"" + folder.path + "\"";
    return "";
}

// Only looks: none of these locations is ever locked down here. Each system folder, a folder in
// it and one below that, spelled directly, through a link and through "..".
TEST(LockDownGuard, EachSystemFolderIsGuardedAsFarAsItReaches) {
    testing_support::TemporaryDirectory dir;
    testing_support::LockDownGuardForTest guard;
    int links = 0;
    for (const SystemFolder& folder : systemFolders) {
        const std::string link = dir / ("to-" + std::to_string(++links));
        ASSERT_EQ(::symlink(folder.path.c_str(), link.c_str()), 0);
        const std::string below[] = {"", "/nerio-x", "/nerio-x/data"};
        for (int depth = 0; depth < 3; ++depth) {
            for (const std::string& spelled : {folder.path + below[depth], link + below[depth],
                                               "/tmp/.." + folder.path + below[depth]}) {
                EXPECT_EQ(LockDownRefusal(spelled), ExpectedRefusal(folder, depth, spelled))
                    << spelled;
            }
        }
    }
    struct Case {
        std::string location;
        std::string refusal; // empty: allowed
    } cases[] = {
        {"/", "\"/\" is the file system's root"},
        {"\\", "\"\\\" is the file system's root"},
        {"/tmp/..", "\"/tmp/..\" is the file system's root"},
        {"/nerio-x", ""},
        {"/var/", "\"/var\" is the system folder \"/var\""},
        {"\\usr\\.", "\"\\usr\\.\" is the system folder \"/usr\""},
        {"/etc/ssl", "\"/etc/ssl\" lies in the system folder \"/etc\""},
        {"/var/lib", "\"/var/lib\" is a folder directly in the system folder \"/var\""},
        {"/var/log", "\"/var/log\" is a folder directly in the system folder \"/var\""},
        {"/var/lib/nerio", ""},
        {"/etc/../var/lib/nerio", ""},
        {"/usr/local/lib", "\"/usr/local/lib\" is a folder directly in the system folder "
                           "\"/usr/local\""},
        {"/usr/local/lib/nerio", ""},
        {"/usr/local/../share/nerio", "\"/usr/local/../share/nerio\" lies in the system folder "
                                      "\"/usr\""},
        {"/home/alice", "\"/home/alice\" is a folder directly in the system folder \"/home\""},
        {"/home/alice/nerio", ""},
        {"/opt/nerio", ""},
        {"/srv/nerio", ""},
        {"/var/opt/nerio", ""},
        {"/data/nerio", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LockDownRefusal(c.location), c.refusal) << c.location;
}

// A log file may lie anywhere but in the system's trees: /var/log is an operator's place for it,
// /etc and /usr/local/lib are not.
TEST(LockDownGuard, ALogFolderIsRefusedOnlyInTheSystemsTrees) {
    testing_support::LockDownGuardForTest guard;
    struct Case {
        std::string folder;
        std::string refusal; // empty: allowed
    } cases[] = {
        {"/etc", "\"/etc\" is the system folder \"/etc\""},
        {"/etc/nerio", "\"/etc/nerio\" lies in the system folder \"/etc\""},
        {"/tmp/../etc", "\"/tmp/../etc\" is the system folder \"/etc\""},
        {"/usr/share/nerio", "\"/usr/share/nerio\" lies in the system folder \"/usr\""},
        {"/run/nerio", "\"/run/nerio\" lies in the system folder \"/run\""},
        {"/dev/shm", "\"/dev/shm\" lies in the system folder \"/dev\""},
        {"/usr/local", "\"/usr/local\" is the system folder \"/usr/local\""},
        {"/usr/local/nerio",
         "\"/usr/local/nerio\" is a folder directly in the system folder \"/usr/local\""},
        {"/usr/local/nerio/logs", ""},
        {"/var", ""},
        {"/var/log", ""},
        {"/var/log/nerio", ""},
        {"/home/alice", ""},
        {"/tmp", ""},
        {"/opt/nerio", ""},
        {"/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogFolderRefusal(c.folder), c.refusal) << c.folder;
}

// Only looks, as above: folders of the test's own stand in for the system's, and the install
// folder's holders stay refused.
TEST(LockDownGuard, WhatHoldsTheInstallFolderAndWhatCannotBeResolvedAreRefused) {
    testing_support::TemporaryDirectory dir;
    const std::string install = dir / "opt/nerio/install";
    ASSERT_EQ(::mkdir((dir / "opt").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "opt/nerio").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    testing_support::LockDownGuardForTest guard;
    GuardFoldersHolding(install);
    struct Case {
        std::string location;
        std::string refusal; // empty: allowed
    } cases[] = {
        {dir / "opt/nerio",
         "\"" + dir / "opt/nerio" + "\" holds the install folder \"" + install + "\""},
        {dir / "opt/nerio/install/..",
         "\"" + dir / "opt/nerio/install/.." + "\" holds the install folder \"" + install + "\""},
        {dir.Path(), "\"" + dir.Path() + "\" holds the install folder \"" + install + "\""},
        {dir / "loop-a", "\"" + dir / "loop-a" + "\" cannot be resolved (error 1921)"},
        {install, ""},
        {dir / "opt/nerio/install/data", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LockDownRefusal(c.location), c.refusal) << c.location;
}

TEST(LockDownGuard, ALockDownOverAGuardedFolderThrowsAndChangesNothing) {
    testing_support::TemporaryDirectory dir;
    const std::string system = dir / "system";
    const std::string library = dir / "lib64";
    for (const std::string& folder : {system, library, library + "/own"}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    std::ofstream(system + "/shared.conf") << "x";
    ASSERT_EQ(::chmod((system + "/shared.conf").c_str(), 0644), 0);
    testing_support::LockDownGuardForTest guard({system, library});
    EXPECT_THROW(SetTreeSecurity(system, 2, true), LockDownRefused);
    EXPECT_THROW(SetDirectorySecurity(system, 2), LockDownRefused);
    EXPECT_THROW(SetTreeSecurity(library, 2, true), LockDownRefused);
    EXPECT_EQ(ModeOf(system), 0755u);
    EXPECT_EQ(ModeOf(system + "/shared.conf"), 0644u);
    EXPECT_EQ(ModeOf(library), 0755u);
    try {
        CheckLockDownAllowed(system);
        ADD_FAILURE() << "not refused";
    } catch (const LockDownRefused& refused) {
        EXPECT_EQ(refused.MessageText().View(),
                  "\"" + system + "\" is the system folder \"" + system + "\"");
    }
    // The walk checks what it opened once more, and refuses what it cannot name.
    win32::FailNextCall("GetFinalPathNameByHandleW", win32::ERROR_INVALID_HANDLE);
    EXPECT_THROW(SetTreeSecurity(library + "/own", 2, true), LockDownRefused);
    EXPECT_EQ(ModeOf(library + "/own"), 0755u);
    // A folder below a guarded one is locked down as any other.
    SetTreeSecurity(library + "/own", 2, true);
    EXPECT_EQ(ModeOf(library + "/own"), 0700u);
}

// What a lock-down opens is judged by what it is: each folder of a table of the test's own, a
// guarded folder bound elsewhere again, a folder below one bound elsewhere (judged by where its
// volume holds it, not by the folder it is bound into), and what holds the install folder.
TEST(LockDownGuard, AnOpenedEntryIsJudgedByWhatItIs) {
    testing_support::TemporaryDirectory dir;
    for (const char* folder : {"sys", "sys/sub", "sys/sub/deep", "var", "var/lib", "var/lib/nerio",
                               "opt", "opt/nerio", "opt/nerio/install", "bound", "bound-sub",
                               "bound-lib", "bound-nerio", "data", "data/app"})
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
    ASSERT_EQ(::symlink((dir / "sys").c_str(), (dir / "to-sys").c_str()), 0);
    testing_support::LockDownGuardForTest guard({{dir / "sys", GuardedReach::WholeTree},
                                                 {dir / "var", GuardedReach::ItselfAndChildren},
                                                 {dir / "opt", GuardedReach::Itself}});
    GuardFoldersHolding(dir / "opt/nerio/install");
    const auto refusal = [](const std::string& location) -> std::string {
        try {
            const AutoHandle entry = OpenForLockDown(location);
            return entry.IsValid() ? "" : "nothing there";
        } catch (const LockDownRefused& refused) {
            return std::string(refused.MessageText().View());
        }
    };
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    struct Case {
        std::string location;
        std::string refusal;
    } cases[] = {
        {dir / "sys", quoted(dir / "sys") + " is the system folder " + quoted(dir / "sys")},
        {dir / "sys/sub",
         quoted(dir / "sys/sub") + " lies in the system folder " + quoted(dir / "sys")},
        {dir / "to-sys/sub",
         quoted(dir / "to-sys/sub") + " lies in the system folder " + quoted(dir / "sys")},
        {dir / "var/../sys/sub",
         quoted(dir / "var/../sys/sub") + " lies in the system folder " + quoted(dir / "sys")},
        {dir / "var", quoted(dir / "var") + " is the system folder " + quoted(dir / "var")},
        {dir / "var/lib", quoted(dir / "var/lib") + " is a folder directly in the system folder " +
                              quoted(dir / "var")},
        {dir / "var/lib/nerio", ""},
        {dir / "opt", quoted(dir / "opt") + " is the system folder " + quoted(dir / "opt")},
        {dir / "opt/nerio", quoted(dir / "opt/nerio") + " holds the install folder " +
                                quoted(dir / "opt/nerio/install")},
        {dir / "opt/nerio/install", ""},
        // A link as the last name is opened as itself, and a lock-down leaves it alone.
        {dir / "to-sys", ""},
        {dir / "var/lib/missing", "nothing there"},
        {"/", "\"/\" is the file system's root"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.location), c.refusal) << c.location;
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "mounts are not allowed here";
    const testing_support::ScopedMount bound(dir / "sys", dir / "bound");
    const testing_support::ScopedMount boundSub(dir / "sys/sub", dir / "bound-sub");
    const testing_support::ScopedMount boundLib(dir / "var/lib", dir / "bound-lib");
    const testing_support::ScopedMount boundNerio(dir / "var/lib/nerio", dir / "bound-nerio");
    // The data folder's own volume, a folder of its own bound into the tree of a guarded one.
    const testing_support::ScopedMount boundData(dir / "data", dir / "sys/sub/deep");
    const struct Case mounted[] = {
        {dir / "bound", quoted(dir / "bound") + " is the system folder " + quoted(dir / "sys")},
        {dir / "bound/sub",
         quoted(dir / "bound/sub") + " lies in the system folder " + quoted(dir / "sys")},
        {dir / "bound-sub",
         quoted(dir / "bound-sub") + " lies in the system folder " + quoted(dir / "sys")},
        {dir / "bound-sub/deep",
         quoted(dir / "bound-sub/deep") + " lies in the system folder " + quoted(dir / "sys")},
        {dir / "bound-lib", quoted(dir / "bound-lib") +
                                " is a folder directly in the system folder " +
                                quoted(dir / "var")},
        {dir / "bound-nerio", ""},
        // A volume bound into a guarded tree lies in it there, and only there.
        {dir / "sys/sub/deep/app",
         quoted(dir / "sys/sub/deep/app") + " lies in the system folder " + quoted(dir / "sys")},
        {dir / "data/app", ""},
    };
    for (const Case& c : mounted)
        EXPECT_EQ(refusal(c.location), c.refusal) << c.location;
    EXPECT_THROW(SetTreeSecurity(dir / "bound-sub", 2, true), LockDownRefused);
    EXPECT_EQ(ModeOf(dir / "sys/sub"), 0755u);
}

// A folder on the way swapped for a link to the folder that holds a guarded one, at each step of
// a lock-down: before the walk that resolves and opens the path, and between opening and asking
// the guard. The lock-down changes what it opened or nothing, never the guarded entry.
TEST(LockDownGuard, ALockDownChangesOnlyTheEntryItOpenedWhateverIsSwappedOnTheWay) {
    enum class Outcome { Refused, LockedDownWhatItOpened };
    struct Step {
        const char* call; // the swap is made just before this call
        Outcome outcome;
    } steps[] = {
        {"OpenResolvedEntryW", Outcome::Refused},
        {"GetFinalPathNameByHandleW", Outcome::LockedDownWhatItOpened},
    };
    struct LockDown {
        const char* name;
        const char* entry; // below "sw"
        void (*apply)(const FileLocation&);
        mode_t lockedMode;
    } lockDowns[] = {
        {"folder", "etc", [](const FileLocation& l) { SetDirectorySecurity(l, 2); }, 0700},
        {"tree", "etc", [](const FileLocation& l) { SetTreeSecurity(l, 2, true); }, 0700},
        {"file", "etc/passwd", [](const FileLocation& l) { SetSingleFileSecurity(l, 2); }, 0600},
    };
    for (const LockDown& lockDown : lockDowns) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(lockDown.name) + " swapped before " + step.call);
            testing_support::TemporaryDirectory dir;
            for (const std::string& folder :
                 {dir / "root", dir / "root/etc", dir / "sw", dir / "sw/etc"})
                ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            for (const std::string& file : {dir / "root/etc/passwd", dir / "sw/etc/passwd"}) {
                std::ofstream(file) << "x";
                ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
            }
            for (const std::string& entry : {dir / "root/etc", dir / "sw/etc"})
                ASSERT_EQ(::chmod(entry.c_str(), 0755), 0);
            testing_support::LockDownGuardForTest guard(
                {{dir / "root/etc", GuardedReach::WholeTree}});
            win32::RunBeforeNextCall(step.call, [&] {
                ASSERT_EQ(::rename((dir / "sw").c_str(), (dir / "sw-before").c_str()), 0);
                ASSERT_EQ(::symlink((dir / "root").c_str(), (dir / "sw").c_str()), 0);
            });
            const std::string target = dir / "sw" + "/" + lockDown.entry;
            switch (step.outcome) {
            case Outcome::Refused:
                EXPECT_THROW(lockDown.apply(target), LockDownRefused);
                break;
            case Outcome::LockedDownWhatItOpened:
                EXPECT_NO_THROW(lockDown.apply(target));
                break;
            }
            win32::ClearInjectedFailures();
            EXPECT_EQ(ModeOf(dir / "root/etc"), 0755u);
            EXPECT_EQ(ModeOf(dir / "root/etc/passwd"), 0644u);
            const std::string opened = dir / "sw-before" + "/" + lockDown.entry;
            EXPECT_EQ(ModeOf(opened), step.outcome == Outcome::LockedDownWhatItOpened
                                          ? lockDown.lockedMode
                                          : (std::string(lockDown.name) == "file" ? 0644u : 0755u));
        }
    }
}

} // namespace
