#include "win32/ResolvedPath.h"

#include "support/NameExchanger.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/LastError.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    EXPECT_NE(::realpath(path.c_str(), resolved), nullptr) << path;
    return resolved;
}

class ResolvedPathTest : public testing::Test {
protected:
    ResolvedPathTest() : top_(RealPath(dir_.Path())) {
        EXPECT_EQ(::mkdir((top_ + "/a").c_str(), 0755), 0);
        EXPECT_EQ(::mkdir((top_ + "/a/b").c_str(), 0755), 0);
        EXPECT_EQ(::mkdir((top_ + "/c").c_str(), 0755), 0);
        EXPECT_EQ(::symlink("a/b", (top_ + "/to-b").c_str()), 0);
        EXPECT_EQ(::symlink((top_ + "/c").c_str(), (top_ + "/a/b/to-c").c_str()), 0);
        EXPECT_EQ(::symlink("to-b", (top_ + "/to-to-b").c_str()), 0);
    }

    testing_support::TemporaryDirectory dir_;
    std::string top_;
};

TEST_F(ResolvedPathTest, LinksAreFollowedAndDotsRemovedWhereverTheyStand) {
    struct Case {
        std::string path;
        std::string resolved;
    } cases[] = {
        {top_ + "/a/b", top_ + "/a/b"},
        {top_ + "\\a\\b\\", top_ + "/a/b"},
        {top_ + "/./a//b/.", top_ + "/a/b"},
        {top_ + "/a/b/../../c", top_ + "/c"},
        {top_ + "/to-b", top_ + "/a/b"},
        {top_ + "/to-to-b/to-c", top_ + "/c"},
        // ".." after a link leaves the link's target, not the link.
        {top_ + "/to-b/..", top_ + "/a"},
        {top_ + "/to-b/to-c/../a", top_ + "/a"},
        // What does not exist is taken as spelled, ".." included.
        {top_ + "/to-b/new/deeper/../x", top_ + "/a/b/new/x"},
        {"/", "/"},
        {"/..", "/"},
        {"/../../", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win32::GetResolvedPathNameW(c.path.c_str()), c.resolved) << c.path;
}

// A link that is the last name stays: the path then names the link as an entry opened as itself
// would find it, with the folders on the way resolved.
TEST_F(ResolvedPathTest, ALastLinkCanBeKept) {
    struct Case {
        std::string path;
        std::string resolved;
    } cases[] = {
        {top_ + "/to-b", top_ + "/to-b"}, {top_ + "/to-to-b/to-c", top_ + "/a/b/to-c"},
        {top_ + "/to-b/to-c/..", top_},   {top_ + "/to-b/new", top_ + "/a/b/new"},
        {top_ + "/a/b", top_ + "/a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win32::GetResolvedPathNameW(c.path.c_str(), win32::LastLink::Kept), c.resolved)
            << c.path;
}

TEST_F(ResolvedPathTest, ARelativePathCountsFromTheCurrentFolder) {
    char previous[PATH_MAX];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir((top_ + "/a").c_str()), 0);
    const std::string resolved = win32::GetResolvedPathNameW("b/to-c/../c");
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(resolved, top_ + "/c");
}

TEST_F(ResolvedPathTest, LinksInACircleAndAnEmptyPathFail) {
    ASSERT_EQ(::symlink("loop-b", (top_ + "/loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (top_ + "/loop-b").c_str()), 0);
    struct Case {
        std::string path;
        win32::DWORD error;
    } cases[] = {
        {top_ + "/loop-a", win32::ERROR_CANT_RESOLVE_FILENAME},
        {top_ + "/loop-a/x", win32::ERROR_CANT_RESOLVE_FILENAME},
        {"", win32::ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        win32::SetLastError(0);
        EXPECT_EQ(win32::GetResolvedPathNameW(c.path.c_str()), "") << c.path;
        EXPECT_EQ(win32::GetLastError(), c.error) << c.path;
    }
}

// Only root's links and the account's own are followed: another account's link, wherever it
// stands on the way, ends the resolution and is named with its owner. A link of another account
// that is the last name and kept is not followed, so it passes.
TEST_F(ResolvedPathTest, AnotherAccountsLinkIsNeverFollowed) {
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(::symlink((top_ + "/c").c_str(), (top_ + "/a/foreign").c_str()), 0);
    ASSERT_EQ(::lchown((top_ + "/a/foreign").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::symlink("foreign", (top_ + "/a/root-to-foreign").c_str()), 0);
    ASSERT_EQ(::symlink("a/foreign", (top_ + "/root-to-a-foreign").c_str()), 0);
    // A link of the account nobody that names nothing but a number.
    ASSERT_EQ(::symlink("c", (top_ + "/numbered").c_str()), 0);
    ASSERT_EQ(::lchown((top_ + "/numbered").c_str(), 54321, 54321), 0);
    struct Case {
        std::string path;
        win32::LastLink lastLink;
        std::string link; // empty: resolved, to `resolved`
        std::string owner;
        std::string resolved;
    } cases[] = {
        {top_ + "/a/foreign", win32::LastLink::Followed, top_ + "/a/foreign", "nobody", ""},
        {top_ + "/a/foreign/x", win32::LastLink::Kept, top_ + "/a/foreign", "nobody", ""},
        {top_ + "/to-b/../foreign/new", win32::LastLink::Followed, top_ + "/a/foreign", "nobody",
         ""},
        // Back from what does not exist, the names that do are looked at again.
        {top_ + "/a/new/../foreign", win32::LastLink::Followed, top_ + "/a/foreign", "nobody", ""},
        {top_ + "/a/new/deeper/../../foreign/x", win32::LastLink::Kept, top_ + "/a/foreign",
         "nobody", ""},
        {top_ + "/a/root-to-foreign", win32::LastLink::Followed, top_ + "/a/foreign", "nobody", ""},
        {top_ + "/root-to-a-foreign/x", win32::LastLink::Followed, top_ + "/a/foreign", "nobody",
         ""},
        {top_ + "/numbered", win32::LastLink::Followed, top_ + "/numbered", "54321", ""},
        {top_ + "/a/foreign", win32::LastLink::Kept, "", "", top_ + "/a/foreign"},
        {top_ + "/to-b/to-c", win32::LastLink::Followed, "", "", top_ + "/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        win32::SetLastError(0);
        const std::string resolved = win32::GetResolvedPathNameW(c.path.c_str(), c.lastLink);
        if (c.link.empty()) {
            EXPECT_EQ(resolved, c.resolved);
            continue;
        }
        EXPECT_EQ(resolved, "");
        EXPECT_EQ(win32::GetLastError(), win32::ERROR_STOPPED_ON_SYMLINK);
        EXPECT_EQ(win32::LastRefusedLink().path, c.link);
        EXPECT_EQ(win32::LastRefusedLink().owner, c.owner);
    }
}

// The entry a resolution ends at is opened in the same walk: the handle holds what the path
// resolved to, and a path that names nothing still says where it would lead and why.
TEST_F(ResolvedPathTest, TheEntryResolvedToIsOpenedInTheSameWalk) {
    ASSERT_EQ(::close(::open((top_ + "/a/file").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    const auto identity = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return std::pair(status.st_dev, status.st_ino);
    };
    struct Case {
        std::string path;
        win32::LastLink lastLink;
        std::string resolved;
        win32::DWORD error; // 0: opened, the entry at `resolved`
    } cases[] = {
        {top_ + "/to-to-b/to-c", win32::LastLink::Followed, top_ + "/c", 0},
        {top_ + "/to-to-b/to-c", win32::LastLink::Kept, top_ + "/a/b/to-c", 0},
        {top_ + "/to-b/../file", win32::LastLink::Followed, top_ + "/a/file", 0},
        {top_ + "/to-b/to-c/..", win32::LastLink::Followed, top_, 0},
        {"/..", win32::LastLink::Followed, "/", 0},
        {top_ + "/to-b/new", win32::LastLink::Followed, top_ + "/a/b/new", 2},
        {top_ + "/to-b/new/x", win32::LastLink::Followed, top_ + "/a/b/new/x", 3},
        {top_ + "/a/file/x", win32::LastLink::Followed, top_ + "/a/file/x", 267},
        {top_ + "/a/new/../b/to-c", win32::LastLink::Followed, top_ + "/c", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string resolved = "before";
        win32::SetLastError(0);
        const win32::HANDLE entry = win32::OpenResolvedEntryW(c.path.c_str(), c.lastLink, resolved);
        EXPECT_EQ(resolved, c.resolved);
        if (c.error != 0) {
            EXPECT_EQ(entry, win32::INVALID_HANDLE_VALUE);
            EXPECT_EQ(win32::GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(entry, win32::INVALID_HANDLE_VALUE);
        win32::BY_HANDLE_FILE_INFORMATION information;
        ASSERT_TRUE(win32::GetFileInformationByHandle(entry, &information));
        win32::CloseHandle(entry);
        const auto [device, inode] = identity(c.resolved);
        EXPECT_EQ(information.nFileIndexLow, static_cast<win32::DWORD>(inode));
        EXPECT_EQ(information.nFileIndexHigh, static_cast<win32::DWORD>(inode >> 32));
        EXPECT_EQ(information.dwVolumeSerialNumber,
                  static_cast<win32::DWORD>(device ^ (static_cast<std::uint64_t>(device) >> 32)));
    }
    ASSERT_EQ(::symlink((top_ + "/c").c_str(), (top_ + "/foreign").c_str()), 0);
    ASSERT_EQ(
        ::lchown((top_ + "/foreign").c_str(), testing_support::kNobody, testing_support::kNobody),
        0);
    std::string resolved = "before";
    EXPECT_EQ(
        win32::OpenResolvedEntryW((top_ + "/foreign").c_str(), win32::LastLink::Followed, resolved),
        win32::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_STOPPED_ON_SYMLINK);
    EXPECT_EQ(resolved, "");
}

// Root's link stands in a folder another account may write, and that account exchanges it with a
// link of its own again and again beside the resolution. The owner looked at is the owner of the
// very link whose text is followed: the resolution reaches root's target, or stops on the other
// account's link and names it, and never reaches that account's folder.
TEST_F(ResolvedPathTest, ALinkExchangedBesideTheResolutionIsJudgedAsTheOneFollowed) {
    using testing_support::kNobody;
    const std::string shared = top_ + "/shared";
    const std::string theirs = top_ + "/theirs";
    for (const std::string& folder : {shared, theirs}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::symlink((top_ + "/c").c_str(), (shared + "/root-link").c_str()), 0);
    ASSERT_EQ(::symlink(theirs.c_str(), (shared + "/their-link").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/their-link").c_str(), kNobody, kNobody), 0);
    testing_support::NameExchanger exchanger(shared, "root-link", "their-link");
    ASSERT_TRUE(exchanger.Started());
    const long exchangesBefore = exchanger.Exchanges();
    // Enough rounds to meet the exchange between two steps many times over; more while the
    // other account has hardly run (a busy machine).
    constexpr int rounds = 20000;
    int rootTarget = 0, refused = 0, wrong = 0, round = 0;
    std::string firstWrong;
    for (;
         round < rounds || (exchanger.Exchanges() - exchangesBefore < 1000 && round < 10 * rounds);
         ++round) {
        win32::SetLastError(0);
        const std::string resolved = win32::GetResolvedPathNameW((shared + "/root-link/x").c_str());
        if (resolved == top_ + "/c/x") {
            ++rootTarget;
        } else if (resolved.empty() && win32::GetLastError() == win32::ERROR_STOPPED_ON_SYMLINK &&
                   win32::LastRefusedLink().owner == "nobody") {
            ++refused;
        } else if (wrong++ == 0) {
            firstWrong =
                resolved.empty() ? "error " + std::to_string(win32::GetLastError()) : resolved;
        }
    }
    exchanger.Stop();
    EXPECT_EQ(wrong, 0) << "of " << round << ", the first: " << firstWrong;
    EXPECT_EQ(rootTarget + refused + wrong, round);
    EXPECT_GT(exchanger.Exchanges(), exchangesBefore);
}

} // namespace
