#include "win32/FindFile.h"

#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/internal/TimespecConversion.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace win32;

// Every name a search yields, or the error code when it fails to start.
std::set<std::string> Search(const std::string& pathAndPattern, DWORD* error = nullptr) {
    std::set<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pathAndPattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    do
        names.insert(data.cFileName);
    while (FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    return names;
}

TEST(FindFile, MatchesEveryEntryByPatternIncludingDotEntries) {
    testing_support::TemporaryDirectory dir;
    for (const char* name : {"a.txt", "B.TXT", "a.txte", "noext"})
        std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "sub.txt");

    EXPECT_EQ(Search(dir / "*.*"),
              (std::set<std::string>{".", "..", "a.txt", "B.TXT", "a.txte", "noext", "sub.txt"}));
    EXPECT_EQ(Search(dir / "*.txt"), (std::set<std::string>{"a.txt", "B.TXT", "sub.txt"}));
}

TEST(FindFile, DescribesEntriesWithoutFollowingLinks) {
    testing_support::TemporaryDirectory dir;
    std::ofstream(dir / "file.bin") << std::string(300, 'x');
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "folder", dir / "link");
    struct Case {
        const char* name;
        DWORD attributes;
        DWORD size;
    } cases[] = {
        {"file.bin", FILE_ATTRIBUTE_NORMAL, 300},
        {"folder", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0},
    };
    for (const auto& c : cases) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((dir / c.name).c_str(), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(data.cFileName, c.name);
        EXPECT_EQ(data.dwFileAttributes, c.attributes) << c.name;
        EXPECT_EQ(data.nFileSizeLow, c.size) << c.name;
        EXPECT_NE(FileTimeTicks(data.ftLastWriteTime), 0u);
        EXPECT_FALSE(FindNextFileW(search, &data));
        FindClose(search);
    }
}

TEST(FindFile, TellsAMissingFolderFromNoMatch) {
    testing_support::TemporaryDirectory dir;
    DWORD error = 0;
    EXPECT_TRUE(Search(dir / "*.log", &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(Search(dir / "absent/*.*", &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(Search(dir / "absent.txt", &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

// Linux allows a backslash in a name; in one of the system's paths it separates, so such an
// entry's path would name another file ("dir\\..\\x" the "x" beside the directory). The
// search never reports one, so nothing above can reach outside a tree through it.
TEST(FindFile, NeverReportsANameNoPathCanSpell) {
    testing_support::TemporaryDirectory dir;
    std::ofstream(dir / "plain") << "x";
    std::ofstream(dir / "..\\outside") << "x";
    fs::create_directory(dir / "a\\b");
    EXPECT_EQ(Search(dir / "*.*"), (std::set<std::string>{".", "..", "plain"}));
    EXPECT_EQ(Search(dir / "*\\*"), (std::set<std::string>{}));
    DWORD error = 0;
    EXPECT_TRUE(Search(dir / "a\\b", &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
}

TEST(FileTime, RoundTripsThroughTimespec) {
    timespec unixEpoch{0, 0};
    EXPECT_EQ(FileTimeTicks(FileTimeFromTimespec(unixEpoch)), 116444736000000000u);
    timespec time{1700000000, 123456700};
    timespec back = TimespecFromFileTime(FileTimeFromTimespec(time));
    EXPECT_EQ(back.tv_sec, time.tv_sec);
    EXPECT_EQ(back.tv_nsec, time.tv_nsec);
}

} // namespace
