#include "platform/LockDownGuard.h"

#include "platform/DirectorySecurity.h"
#include "support/LockDownGuardForTest.h"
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

// Only looks: none of these locations is ever locked down here.
TEST(LockDownGuard, TheRootTheSystemFoldersAndWhatHoldsTheInstallFolderAreRefused) {
    testing_support::TemporaryDirectory dir;
    const std::string install = dir / "opt/nerio/install";
    ASSERT_EQ(::mkdir((dir / "opt").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "opt/nerio").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/usr", (dir / "to-usr").c_str()), 0);
    ASSERT_EQ(::symlink("/var/../etc/", (dir / "to-etc").c_str()), 0);
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    testing_support::LockDownGuardForTest guard;
    GuardFoldersHolding(install);
    struct Case {
        std::string location;
        std::string refusal; // empty: allowed
    } cases[] = {
        {"/", "\"/\" is the file system's root"},
        {"\\", "\"\\\" is the file system's root"},
        {"/etc", "\"/etc\" is the system folder \"/etc\""},
        {"/var/", "\"/var\" is the system folder \"/var\""},
        {"/var/../etc", "\"/var/../etc\" is the system folder \"/etc\""},
        {"\\usr\\.", "\"\\usr\\.\" is the system folder \"/usr\""},
        {dir / "to-usr", "\"" + dir / "to-usr" + "\" is the system folder \"/usr\""},
        {dir / "to-etc", "\"" + dir / "to-etc" + "\" is the system folder \"/etc\""},
        {"/tmp", "\"/tmp\" is the system folder \"/tmp\""},
        {"/lib64", "\"/lib64\" is the system folder \"/lib64\""},
        {dir / "opt/nerio",
         "\"" + dir / "opt/nerio" + "\" holds the install folder \"" + install + "\""},
        {dir / "opt/nerio/install/..",
         "\"" + dir / "opt/nerio/install/.." + "\" holds the install folder \"" + install + "\""},
        {dir / "loop-a", "\"" + dir / "loop-a" + "\" cannot be resolved (error 1921)"},
        // Folders below the guarded ones, and the install folder itself, are the service's own.
        {install, ""},
        {dir / "opt/nerio/install/data", ""},
        {"/data/nerio", ""},
        {"/opt/nerio", ""},
        {"/var/lib/nerio", ""},
        {"/etc/../var/lib/nerio", ""},
        {dir / "to-usr/local/nerio", ""},
        {dir.Path(), "\"" + dir.Path() + "\" holds the install folder \"" + install + "\""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LockDownRefusal(c.location), c.refusal) << c.location;
    // Where "/bin" is a link into "/usr", what it leads to is as guarded as its name.
    char binTarget[PATH_MAX];
    if (::realpath("/bin", binTarget) && std::string(binTarget) != "/bin") {
        EXPECT_EQ(LockDownRefusal(binTarget),
                  "\"" + std::string(binTarget) + "\" is the system folder \"/bin\"");
    }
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

// A folder on the way swapped for a link after the path was checked and before the walk opened
// its top: what it opened is checked once more, and the guarded folder is left as it is.
TEST(LockDownGuard, ALinkSwappedInOnTheWayLeadsNoLockDownIntoAGuardedFolder) {
    testing_support::TemporaryDirectory dir;
    const std::string guarded = dir / "holder/app";
    for (const std::string& folder : {dir / "holder", guarded, dir / "via", dir / "via/app"}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    testing_support::LockDownGuardForTest guard({guarded});
    win32::RunBeforeNextCall("OpenEntryW", [&] {
        ASSERT_EQ(::rename((dir / "via").c_str(), (dir / "via-before").c_str()), 0);
        ASSERT_EQ(::symlink((dir / "holder").c_str(), (dir / "via").c_str()), 0);
    });
    EXPECT_THROW(SetTreeSecurity(dir / "via/app", 2, true), LockDownRefused);
    win32::ClearInjectedFailures();
    EXPECT_EQ(ModeOf(guarded), 0755u);
}

} // namespace
