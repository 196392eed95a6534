#include "service/DirectoryPermissions.h"

#include "service/ServiceSettings.h"
#include "support/LockDownGuardForTest.h"
#include "support/NameExchanger.h"
#include "support/RecordedLog.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testing_support::RecordingLogWriter;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void MakeDirectory(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

void MakeFile(const std::string& path, mode_t mode) {
    std::ofstream(path) << "content";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::string BeginLine(const std::string& path) {
    return "critical: [Nerio] Begin adjusting File Ownership and Security Settings for " + path;
}

constexpr char kFinishedLine[] =
    "critical: [Nerio] Finished adjusting File Ownership and Security Settings.";
constexpr char kSkippedLine[] = "debug: Inheritance Permissions set correctly for parent "
                                "directory. Skipping inheritance adjustment.";

class DirectoryPermissionsTest : public testing::Test {
protected:
    RecordingLogWriter::Batch Lines() { return log_.Lines(); }

    // The lines of one AdjustDataDirectoryPermissions with these data folders, those beginning
    // with `prefix` only, without it.
    RecordingLogWriter::Batch AdjustDataFolders(const std::string& etl, const std::string& work,
                                                const std::string& prefix) {
        SetDirectorySetting("ETL", etl);
        SetDirectorySetting("WORK", work);
        const std::size_t before = Lines().size();
        AdjustDataDirectoryPermissions();
        const RecordingLogWriter::Batch lines = Lines();
        RecordingLogWriter::Batch matching;
        for (auto line = lines.begin() + static_cast<std::ptrdiff_t>(before); line != lines.end();
             ++line) {
            if (line->starts_with(prefix))
                matching.push_back(line->substr(prefix.size()));
        }
        return matching;
    }

    testing_support::TemporarySystemRoot root_;
    testing_support::TemporaryDirectory dir_;
    testing_support::RecordedLog log_;
};

TEST_F(DirectoryPermissionsTest, TheWholeTreeIsClosedToOthersAndLoggedOnce) {
    const std::string install = dir_ / "install";
    MakeDirectory(install);
    MakeDirectory(install + "/Nerio");
    MakeFile(install + "/Nerio/node.exe", 0755);
    MakeFile(install + "/Nerio/index.js", 0666);

    AdjustDirectoryPermissions(install);
    EXPECT_EQ(ModeOf(install), 0700u);
    EXPECT_EQ(ModeOf(install + "/Nerio"), 0700u);
    EXPECT_EQ(ModeOf(install + "/Nerio/node.exe"), 0700u);
    EXPECT_EQ(ModeOf(install + "/Nerio/index.js"), 0600u);

    // A file added meanwhile is closed on the next start; the top needs no second protection.
    MakeFile(install + "/Nerio/new.log", 0644);
    AdjustDirectoryPermissions(install);
    EXPECT_EQ(ModeOf(install + "/Nerio/new.log"), 0600u);
    EXPECT_EQ(Lines(),
              (RecordingLogWriter::Batch{BeginLine(install), kFinishedLine, BeginLine(install),
                                         kSkippedLine, kFinishedLine}));
}

TEST_F(DirectoryPermissionsTest, AFailureIsLoggedWithTheLocationOnly) {
    const std::string missing = dir_ / "missing";
    EXPECT_NO_THROW(AdjustDirectoryPermissions(missing));
    EXPECT_EQ(Lines(),
              (RecordingLogWriter::Batch{
                  BeginLine(missing), "critical: [Nerio] Encountered an error changing directory "
                                      "permissions for " +
                                          missing}));
}

// A data folder is covered by the install folder's walk only when that walk reaches it: one
// outside it, or named below it but reached through a link in it (root's, to a larger volume) or
// spelt with ".." out of it, lies where the walk, which never follows a link, never comes, and is
// locked down as a folder of its own, and so is a volume mounted in the install folder, which its
// walk leaves alone. One that lies in the install folder, however it is spelt, is left to its
// walk; one missing is passed over.
TEST_F(DirectoryPermissionsTest, DataFoldersTheInstallFoldersWalkDidNotReachAreAdjustedToo) {
    const std::string install = dir_ / "install";
    const std::string inside = install + "/etl";
    const std::string outside = dir_ / "work";
    const std::string missing = dir_ / "missing";
    const std::string elsewhere = dir_ / "volume";
    for (const std::string& folder : {install, install + "/Nerio", inside, outside, elsewhere,
                                      elsewhere + "/etl", elsewhere + "/work"})
        MakeDirectory(folder);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (install + "/Nerio/data").c_str()), 0);
    for (const std::string& folder : {elsewhere + "/etl", elsewhere + "/work", inside})
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    SetDirectorySetting("Nerio", install);
    struct Case {
        std::string etl;
        std::string work;
        RecordingLogWriter::Batch adjusted;
    } cases[] = {
        {"", "", {install}},
        {inside, outside, {install, outside}},
        {outside, missing, {install, outside}},
        {install + "/Nerio/data/etl",
         install + "/../volume/work",
         {install, install + "/Nerio/data/etl", install + "/../volume/work"}},
        {inside, install + "/Nerio/../etl", {install}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdjustDataFolders(c.etl, c.work, BeginLine("")), c.adjusted)
            << c.etl << " " << c.work;
    for (const std::string& folder : {outside, elsewhere + "/etl", elsewhere + "/work", inside})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "mount points need root and a mount namespace";
    MakeDirectory(install + "/volume");
    const testing_support::ScopedMount volume("", install + "/volume");
    ASSERT_EQ(::chmod((install + "/volume").c_str(), 0777), 0);
    EXPECT_EQ(AdjustDataFolders(install + "/volume", "", BeginLine("")),
              (RecordingLogWriter::Batch{install, install + "/volume"}));
    EXPECT_EQ(ModeOf(install + "/volume"), 0700u);
}

// ETL or WORK set to a folder no lock-down may take over (by a typo, or a value cut short at a
// NUL) is passed over with a line that says why; the install folder is still adjusted.
TEST_F(DirectoryPermissionsTest, DataFoldersTheGuardRefusesAreSkippedWithALine) {
    const std::string system = dir_ / "system";
    const std::string holder = dir_ / "opt";
    const std::string install = holder + "/install";
    for (const std::string& folder : {system, holder, install})
        MakeDirectory(folder);
    MakeFile(system + "/shared.conf", 0644);
    MakeDirectory(system + "/shared");
    ASSERT_EQ(::symlink(system.c_str(), (dir_ / "to-system").c_str()), 0);
    ASSERT_EQ(::symlink("opt/.", (dir_ / "to-opt").c_str()), 0);
    testing_support::LockDownGuardForTest guard({{system, GuardedReach::WholeTree}});
    SetDirectorySetting("Nerio", install);
    struct Case {
        std::string etl;
        std::string work;
        RecordingLogWriter::Batch skipped;
    } cases[] = {
        {system,
         holder,
         {"\"" + system + "\" is the system folder \"" + system + "\"",
          "\"" + holder + "\" holds the install folder \"" + install + "\""}},
        {dir_ / "to-system",
         dir_ / "to-opt",
         {"\"" + dir_ / "to-system" + "\" is the system folder \"" + system + "\"",
          "\"" + dir_ / "to-opt" + "\" holds the install folder \"" + install + "\""}},
        // Deep in a system tree, as "/var/lib" or "/lib/x86_64-linux-gnu" would be.
        {system + "/shared",
         dir_ / "to-system/shared",
         {"\"" + system + "/shared\" lies in the system folder \"" + system + "\"",
          "\"" + dir_ / "to-system/shared" + "\" lies in the system folder \"" + system + "\""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdjustDataFolders(c.etl, c.work,
                                    "critical: [Nerio] Skipping File Ownership and Security "
                                    "Settings: "),
                  c.skipped);
        EXPECT_EQ(AdjustDataFolders(c.etl, c.work, BeginLine("")),
                  RecordingLogWriter::Batch{install});
        EXPECT_EQ(ModeOf(install), 0700u);
    }
    EXPECT_EQ(ModeOf(system), 0755u);
    EXPECT_EQ(ModeOf(system + "/shared"), 0755u);
    EXPECT_EQ(ModeOf(system + "/shared.conf"), 0644u);
    EXPECT_EQ(ModeOf(holder), 0755u);
}

// A data folder reached through another account's link is never locked down, wherever the link
// stands on the way: in a folder writable by all with the sticky bit (as /tmp), user nobody made
// "nerio" a link to another user's home. The line names the link and its owner. A way through
// root's links (a merged "/lib", an operator's link to a data volume) is followed as before.
TEST_F(DirectoryPermissionsTest, NoDataFolderIsReachedThroughAnotherAccountsLink) {
    constexpr uid_t nobody = 65534;
    constexpr uid_t daemonUser = 1;
    const std::string install = dir_ / "install";
    const std::string shared = dir_ / "stmp";
    const std::string home = dir_ / "home-daemon";
    const std::string volume = dir_ / "volume";
    for (const std::string& folder :
         {install, shared, home, home + "/data", volume, volume + "/app"})
        MakeDirectory(folder);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    MakeFile(home + "/notes.txt", 0644);
    for (const std::string& path : {home, home + "/data", home + "/notes.txt"})
        ASSERT_EQ(::chown(path.c_str(), daemonUser, daemonUser), 0) << path;
    ASSERT_EQ(::symlink(home.c_str(), (shared + "/nerio").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/nerio").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::symlink(home.c_str(), (dir_ / "root-to-nobody").c_str()), 0);
    ASSERT_EQ(::symlink((shared + "/nerio").c_str(), (dir_ / "via-nobody").c_str()), 0);
    ASSERT_EQ(::symlink(volume.c_str(), (dir_ / "to-volume").c_str()), 0);
    SetDirectorySetting("Nerio", install);
    const std::string link = "\"" + shared + "/nerio\"";
    const std::string passes = " passes through the link " + link +
                               " of the account nobody, which the service does not follow";
    EXPECT_EQ(AdjustDataFolders(shared + "/nerio/data", dir_ / "via-nobody",
                                "critical: [Nerio] Skipping File Ownership and Security "
                                "Settings: "),
              (RecordingLogWriter::Batch{"\"" + shared + "/nerio/data\"" + passes,
                                         "\"" + dir_ / "via-nobody" + "\"" + passes}));
    for (const std::string& path : {home, home + "/data"}) {
        EXPECT_EQ(ModeOf(path), 0755u) << path;
    }
    EXPECT_EQ(ModeOf(home + "/notes.txt"), 0644u);
    struct stat status {};
    ASSERT_EQ(::lstat((home + "/data").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, daemonUser);
    // Root's links on the way lead where they lead.
    EXPECT_EQ(AdjustDataFolders(dir_ / "to-volume/app", "", BeginLine("")),
              (RecordingLogWriter::Batch{install, dir_ / "to-volume/app"}));
    EXPECT_EQ(ModeOf(volume + "/app"), 0700u);
}

// A data folder reached through root's link in a folder another account may write, while that
// account exchanges root's link with a link of its own to a folder of its own, again and again
// between any two steps of the start: each start locks down root's folder or skips the data
// folder with the other account's link named, and the other account's folder and files keep
// their owner and modes.
TEST_F(DirectoryPermissionsTest, ALinkExchangedDuringTheStartNeverLeadsALockDownElsewhere) {
    using testing_support::kNobody;
    const std::string install = dir_ / "install";
    const std::string shared = dir_ / "shared";
    const std::string ours = dir_ / "ours";
    const std::string theirs = dir_ / "theirs";
    for (const std::string& folder :
         {install, shared, ours, ours + "/data", theirs, theirs + "/data", theirs + "/data/deeper"})
        MakeDirectory(folder);
    MakeFile(theirs + "/data/notes", 0664);
    for (const std::string& path :
         {shared, theirs, theirs + "/data", theirs + "/data/deeper", theirs + "/data/notes"})
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    ASSERT_EQ(::symlink(ours.c_str(), (shared + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(theirs.c_str(), (shared + "/their-link").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/their-link").c_str(), kNobody, kNobody), 0);
    SetDirectorySetting("Nerio", install);
    const std::string work = shared + "/link/data";
    SetDirectorySetting("ETL", "");
    SetDirectorySetting("WORK", work);
    const std::string skipped = "critical: [Nerio] Skipping File Ownership and Security Settings: "
                                "\"" +
                                work + "\" passes through the link \"" + shared +
                                "/link\" of the account nobody, which the service does not follow";
    testing_support::NameExchanger exchanger(shared, "link", "their-link");
    ASSERT_TRUE(exchanger.Started());
    constexpr int starts = 150;
    int lockedDown = 0, refused = 0;
    for (int start = 0; start < starts; ++start) {
        ASSERT_EQ(::chmod((ours + "/data").c_str(), 0755), 0);
        const std::size_t before = Lines().size();
        AdjustDataDirectoryPermissions();
        const RecordingLogWriter::Batch lines = Lines();
        for (auto line = lines.begin() + static_cast<std::ptrdiff_t>(before); line != lines.end();
             ++line) {
            lockedDown += *line == BeginLine(work);
            refused += *line == skipped;
        }
    }
    exchanger.Stop();
    EXPECT_EQ(lockedDown + refused, starts);
    for (const std::string& path : {theirs, theirs + "/data", theirs + "/data/deeper"})
        EXPECT_EQ(ModeOf(path), 0755u) << path;
    EXPECT_EQ(ModeOf(theirs + "/data/notes"), 0664u);
    for (const std::string& path :
         {theirs, theirs + "/data", theirs + "/data/deeper", theirs + "/data/notes"}) {
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_uid, kNobody) << path;
    }
}

// The service's own folders are its own whatever volume they lie on: each one that is a mount
// point is locked down as a top, the install folder itself too, while a volume the application
// mounted below them (its data) keeps its owners and modes.
TEST_F(DirectoryPermissionsTest,
       TheServicesOwnFoldersOnVolumesAreLockedDownButNotVolumesBelowThem) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    constexpr uid_t stranger = 65534;
    const std::string install = dir_ / "install";
    for (const char* folder : {"", "/Nerio", "/Mirror", "/cert"})
        MakeDirectory(install + folder);
    const std::string volumes = dir_ / "volumes";
    for (const char* folder : {"", "/install", "/nerio", "/app", "/cert", "/data"})
        MakeDirectory(volumes + folder);
    const testing_support::ScopedMount installVolume(volumes + "/install", install);
    for (const char* folder : {"/Nerio", "/Mirror", "/cert"})
        MakeDirectory(install + folder);
    const testing_support::ScopedMount nerio(volumes + "/nerio", install + "/Nerio");
    MakeDirectory(install + "/Nerio/service-app");
    MakeDirectory(install + "/Nerio/logs");
    const testing_support::ScopedMount app(volumes + "/app", install + "/Nerio/service-app");
    MakeDirectory(install + "/Nerio/service-app/data");
    MakeFile(install + "/Nerio/service-app/index.js", 0666);
    const testing_support::ScopedMount data(volumes + "/data", install + "/Nerio/service-app/data");
    MakeFile(install + "/Nerio/service-app/data/records", 0666);
    const testing_support::ScopedMount cert(volumes + "/cert", install + "/cert");
    MakeFile(install + "/cert/auth_key.key", 0644);
    MakeFile(install + "/Nerio/node.exe", 0777);
    for (const std::string& path : {install, install + "/Nerio", install + "/Nerio/service-app",
                                    install + "/Nerio/service-app/data", install + "/cert"})
        ASSERT_EQ(::chmod(path.c_str(), 0777), 0) << path;
    for (const std::string& path :
         {install + "/cert/auth_key.key", install + "/Nerio/service-app/data/records",
          install + "/Nerio/service-app/data"})
        ASSERT_EQ(::lchown(path.c_str(), stranger, stranger), 0) << path;
    SetDirectorySetting("Nerio", install);

    EXPECT_EQ(AdjustDataFolders("", "", BeginLine("")),
              (RecordingLogWriter::Batch{install, install + "\\Nerio",
                                         install + "\\Nerio\\service-app", install + "\\cert"}));
    for (const std::string& path :
         {install, install + "/Nerio", install + "/Nerio/service-app", install + "/Nerio/logs",
          install + "/cert", install + "/Mirror"})
        EXPECT_EQ(ModeOf(path), 0700u) << path;
    EXPECT_EQ(ModeOf(install + "/Nerio/node.exe"), 0700u);
    EXPECT_EQ(ModeOf(install + "/Nerio/service-app/index.js"), 0600u);
    struct stat key {};
    ASSERT_EQ(::lstat((install + "/cert/auth_key.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_uid, 0u);
    EXPECT_EQ(key.st_mode & 07777, 0600u);
    for (const char* path : {"/Nerio/service-app/data", "/Nerio/service-app/data/records"}) {
        struct stat status {};
        ASSERT_EQ(::lstat((install + path).c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_uid, stranger) << path;
        EXPECT_EQ(status.st_mode & 07777, std::string(path).ends_with("records") ? 0666u : 0777u)
            << path;
    }
}

} // namespace
