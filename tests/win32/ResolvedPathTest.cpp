#include "win32/ResolvedPath.h"

#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <climits>
#include <cstdlib>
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

} // namespace
