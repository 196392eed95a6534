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

} // namespace
