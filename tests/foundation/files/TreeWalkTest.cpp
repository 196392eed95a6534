#include "foundation/files/TreeWalk.h"

#include "foundation/FileTestSupport.h"
#include "foundation/files/FileIOError.h"
#include "support/FolderRemovers.h"
#include "support/MessageNames.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "support/UnusualEntries.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/NativePath.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Asks to go below every entry but a plain file, links and mount points too, and notes each
// location it meets as a message would spell it: every one met, those it opened, those it found
// gone (which it tells the walk), and the folders left. It can change the tree as it goes.
class EveryEntry final : public TreeWalk::Visitor {
public:
    explicit EveryEntry(const std::string& top)
        : location_(top), top_(win32::OpenEntryW(nullptr, top.c_str())),
          walk_(top_.Get(), location_) {}

    void Run() { walk_.Run(*this); }

    AutoHandle Visit(win32::HANDLE folder, win32::ListedEntry& entry) override {
        const std::string location(walk_.LocationOf(entry.name).Text().View());
        met.insert(location);
        if (beforeOpening)
            beforeOpening(location);
        AutoHandle opened(win32::OpenEntryW(folder, entry.name.c_str()));
        if (!opened.IsValid()) {
            missed.push_back(location);
            walk_.MissedEntry();
            return {};
        }
        visited.push_back(location);
        win32::BY_HANDLE_FILE_INFORMATION information;
        const bool file = win32::GetFileInformationByHandle(opened.Get(), &information) &&
                          !(information.dwFileAttributes & (win32::FILE_ATTRIBUTE_DIRECTORY |
                                                            win32::FILE_ATTRIBUTE_REPARSE_POINT));
        return file ? AutoHandle() : std::move(opened);
    }
    void Leave(win32::HANDLE, const win32::ListedEntry& entry, win32::HANDLE) override {
        left.push_back(std::string(walk_.LocationOf(entry.name).Text().View()));
        if (afterLeaving)
            afterLeaving(left.back());
        if (missedWhenLeft && missedWhenLeft(left.back()))
            walk_.MissedEntry();
    }

    std::function<void(const std::string&location)> beforeOpening, afterLeaving;
    // Whether the folder left at `location` is to be taken for one not there.
    std::function<bool(const std::string& location)> missedWhenLeft;
    std::set<std::string> met;
    std::vector<std::string> visited, missed, left;

private:
    FileLocation location_;
    AutoHandle top_;
    TreeWalk walk_;
};

// A link, or a folder where a file system is mounted, is an entry of the tree; what it leads to
// is not, even for a visitor that asks to go there.
TEST(TreeWalk, NeverEntersALinkOrAMountPoint) {
    testing_support::TemporaryDirectory dir;
    fs::create_directories(dir / "volume/inner");
    file_test::WriteFile(dir / "volume/data", "mounted");
    fs::create_directories(dir / "tree/a");
    file_test::WriteFile(dir / "tree/a/file", "x");
    fs::create_directory_symlink(dir / "volume", dir / "tree/linked");
    std::set<std::string> expected = {dir / "tree\\a", dir / "tree\\a\\file", dir / "tree\\linked"};
    std::vector<std::unique_ptr<testing_support::ScopedMount>> mounts;
    if (testing_support::EnterOwnMountNamespace()) {
        for (const std::string name : {"bound", "a/tmpfs"}) {
            fs::create_directory(dir / ("tree/" + name));
            mounts.push_back(std::make_unique<testing_support::ScopedMount>(
                name == "bound" ? dir / "volume" : "", dir / ("tree/" + name)));
        }
        file_test::WriteFile(dir / "tree/a/tmpfs/data", "mounted");
        expected.insert({dir / "tree\\bound", dir / "tree\\a\\tmpfs"});
    }
    EveryEntry walk(dir / "tree");
    walk.Run();
    EXPECT_EQ(walk.met, expected);
    if (mounts.empty())
        GTEST_SKIP() << "links checked; mount points need root and a mount namespace";
}

// Every name in a location is written in the one form that reads back to it
// (win32::NameForMessage), the top's path too: a location is one line and names exactly the entry
// it is about.
TEST(TreeWalk, ALocationReadsBackToTheNamesItHolds) {
    testing_support::TemporaryDirectory dir;
    const std::string top = dir / "tree 100%";
    fs::create_directories(top + "/cache\\tmp");
    file_test::WriteFile(top + "/cache\\tmp/50%", "x");
    file_test::WriteFile(top + "/sessions\\abc", "x");
    file_test::WriteFile(top + "/x\n2024-01-01 00:00:00 [Nerio] Finished adjusting", "x");
    file_test::WriteFile(top + "/\x1B[2J\xFF", "x");
    file_test::WriteFile(top + "/\"\xE2\x80\xA8\xE2\x80\xAE\xC2\x9B\xE2\x81\xA6", "x");
    EveryEntry walk(top);
    walk.Run();
    const std::string spelt = dir / "tree 100%25";
    EXPECT_EQ(walk.met,
              (std::set<std::string>{spelt + "\\cache%5Ctmp", spelt + "\\cache%5Ctmp\\50%25",
                                     spelt + "\\sessions%5Cabc",
                                     spelt + "\\x%0A2024-01-01 00:00:00 [Nerio] Finished adjusting",
                                     spelt + "\\%1B[2J%FF",
                                     spelt + "\\%22%E2%80%A8%E2%80%AE%C2%9B%E2%81%A6"}));
}

// No character cut at either end: no continuation byte first, no lead byte without its bytes.
bool IsWholeUtf8(const std::string& text) {
    if (text.empty())
        return true;
    if ((static_cast<unsigned char>(text.front()) & 0xC0) == 0x80)
        return false;
    std::size_t lead = text.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    const auto value = static_cast<unsigned char>(text[lead]);
    const std::size_t length = value < 0x80 ? 1 : value >= 0xF0 ? 4 : value >= 0xE0 ? 3 : 2;
    return text.size() - lead == length;
}

// The UTF-16 units of valid UTF-8 text: a four-byte character is a surrogate pair.
std::size_t UnitsOf(const std::string& text) {
    std::size_t units = 0;
    for (char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if ((value & 0xC0) != 0x80)
            units += value >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Beyond the longest path Windows allows, or beyond 64 KiB, a location keeps its beginning and
// its end, with its middle elided between whole characters and whole escapes, the escapes of one
// character written escaped (U+2028, three of them) kept together; up to both limits, a location
// is whole. Names of bytes that are no characters count by what they are written as.
TEST(TreeWalk, ALocationForAMessageIsBounded) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
    const std::string ideograph = "\xE6\xBC\xA2"; // U+6F22, one unit in three bytes
    const std::string separator = "\xE2\x80\xA8"; // U+2028, written "%E2%80%A8"
    std::string emojiName, ideographName, strayName, separatorName;
    for (int i = 0; i < 63; ++i)
        emojiName += emoji;
    for (int i = 0; i < 85; ++i)
        ideographName += ideograph;
    for (int i = 0; i < 255; ++i)
        strayName += static_cast<char>(0x80 + i % 0x40); // continuation bytes alone
    for (int i = 0; i < 84; ++i)
        separatorName += separator;
    struct Case {
        std::string name; // of each level
        int depth;
        std::size_t slack = 4; // the units the two cuts may leave unused: less than a token each
    } cases[] = {{std::string(255, 'x'), 100},
                 {std::string(255, 'x'), 140},
                 {emojiName, 300},
                 {ideographName, 200},
                 {ideographName, 270},
                 {strayName, 40},
                 {strayName, 60},
                 {separatorName, 40, 16},
                 {separatorName, 60, 16},
                 {"x" + separatorName, 60, 16},
                 {"xy" + separatorName, 60, 16},
                 {"xyz" + separatorName, 60, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " levels of " +
                     win32::NameForMessage(c.name.substr(0, 3)));
        testing_support::TemporaryDirectory dir;
        fs::create_directory(dir / "tree");
        testing_support::MakeFolderChain(dir / "tree", c.depth, c.name);
        std::string whole = dir / "tree";
        for (int level = 0; level <= c.depth; ++level)
            whole += "\\" + win32::NameForMessage(c.name);
        EveryEntry walk(dir / "tree");
        walk.Run();
        // The longest location met is the file's at the bottom.
        std::string longest;
        for (const std::string& location : walk.met)
            longest = location.size() > longest.size() ? location : longest;
        if (UnitsOf(whole) <= TreeWalk::MessageLocationLimit &&
            whole.size() <= TreeWalk::MessageLocationByteLimit) {
            EXPECT_EQ(longest, whole);
            continue;
        }
        const std::size_t elided = longest.find("...");
        ASSERT_NE(elided, std::string::npos);
        const std::string head = longest.substr(0, elided);
        const std::string tail = longest.substr(elided + 3);
        EXPECT_EQ(whole.compare(0, head.size(), head), 0);
        EXPECT_TRUE(whole.ends_with(tail));
        EXPECT_LE(UnitsOf(longest), TreeWalk::MessageLocationLimit);
        EXPECT_LE(longest.size(), TreeWalk::MessageLocationByteLimit);
        // As close to a limit as whole characters and escapes allow.
        EXPECT_TRUE(UnitsOf(longest) >= TreeWalk::MessageLocationLimit - c.slack ||
                    longest.size() >= TreeWalk::MessageLocationByteLimit - 2 * c.slack)
            << UnitsOf(longest) << " units, " << longest.size() << " bytes";
        // Cut between whole characters and whole escapes.
        const std::string cutBefore = whole.substr(0, whole.size() - tail.size());
        for (const std::string* end : {&head, &cutBefore}) {
            const std::size_t percent = end->rfind('%');
            EXPECT_TRUE(percent == std::string::npos || percent + 3 <= end->size());
        }
        EXPECT_TRUE(IsWholeUtf8(head));
        EXPECT_TRUE(IsWholeUtf8(tail));
        // Each end reads back to whole characters, where the names are characters.
        if (IsWholeUtf8(c.name)) {
            EXPECT_TRUE(IsWholeUtf8(testing_support::ReadBack(head)));
            EXPECT_TRUE(IsWholeUtf8(testing_support::ReadBack(tail)));
        }
    }
}

// The path a walk's location names.
std::string PathOf(const std::string& location) {
    std::string path = location;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::multiset<std::string> Counted(const std::vector<std::string>& items) {
    return {items.begin(), items.end()};
}

// Folders renamed beside the walk before it reaches them: the names it missed make it list the
// folder again, and it visits what it had not met, so every entry is visited once. A folder it
// walked already and meets again under another name is not walked a second time.
TEST(TreeWalk, AFolderIsListedAgainWhenListedEntriesGoMissing) {
    testing_support::TemporaryDirectory dir;
    const std::string top = dir / "tree";
    const std::vector<std::string> folders = {"a", "b", "c", "d", "e"};
    for (const std::string& folder : folders) {
        fs::create_directories(top + "/" + folder + "/inner");
        file_test::WriteFile(top + "/" + folder + "/inner/file", folder);
    }
    EveryEntry walk(top);
    // Once the first folder has been walked, it and every folder not reached yet get new names.
    walk.afterLeaving = [&](const std::string&) {
        if (walk.left.size() == 2)
            for (const std::string& folder : folders)
                fs::rename(top + "/" + folder, top + "/" + folder + ".moved");
    };
    walk.Run();
    // The first folder, met again, is visited but not walked again.
    ASSERT_EQ(walk.left.size(), 2 * folders.size());
    const std::string first = walk.left[1];
    std::multiset<std::string> expected;
    for (const std::string& folder : folders) {
        const std::string now = top + "\\" + folder + ".moved";
        if (first == top + "\\" + folder) {
            expected.insert({first, first + "\\inner", first + "\\inner\\file", now});
        } else {
            expected.insert({now, now + "\\inner", now + "\\inner\\file"});
        }
    }
    EXPECT_EQ(Counted(walk.visited), expected);
    EXPECT_EQ(walk.missed.size(), folders.size() - 1);
    for (const std::string& missed : walk.missed)
        EXPECT_FALSE(fs::exists(PathOf(missed))) << missed;
}

// Entries taken out of the tree beside the walk, and new ones made meanwhile, as an application's
// short-lived files are: the next listing shows the files missed gone, and the walk does not
// look for files made after the folder was first listed, even when one it missed comes back
// under another name, as a removed file's index is taken by a new one. One file of the first
// listing renamed beside the walk is what makes it visit the new names at all.
TEST(TreeWalk, EntriesRemovedOrMadeBesideTheWalkAreNotLookedFor) {
    testing_support::TemporaryDirectory dir;
    const std::string top = dir / "tree";
    fs::create_directories(top + "/busy");
    fs::create_directories(dir / "outside");
    for (int i = 0; i < 20; ++i)
        file_test::WriteFile(top + "/busy/old" + std::to_string(i), "x");
    EveryEntry walk(top);
    int made = 0;
    walk.beforeOpening = [&](const std::string& location) {
        const std::string path = PathOf(location);
        const std::string name = fs::path(path).filename();
        const std::string outside = dir / ("outside/" + std::to_string(made));
        if (!path.starts_with(top + "/busy/")) {
            return;
        } else if (made == 0) {
            fs::rename(path, top + "/busy/renamed");
        } else if (name.starts_with("old")) {
            fs::rename(path, outside);
            file_test::WriteFile(top + "/busy/new" + std::to_string(made), "x");
        } else if (name != "renamed") {
            fs::rename(path, outside);
            fs::create_hard_link(outside, top + "/busy/again" + std::to_string(made));
        }
        ++made;
    };
    walk.Run();
    EXPECT_EQ(walk.missed.size(), 19u + 20u);
    EXPECT_EQ(Counted(walk.visited),
              (std::multiset<std::string>{top + "\\busy", top + "\\busy\\renamed"}));
}

// A name met already that holds a missed file when the folder is listed again (the file moved
// there, the one met moved away): it is visited again, and so is where the one met went.
TEST(TreeWalk, ANameMetAlreadyIsVisitedAgainWhenItHoldsAFileMissed) {
    testing_support::TemporaryDirectory dir;
    const std::string top = dir / "tree";
    fs::create_directories(top);
    file_test::WriteFile(top + "/a", "a");
    file_test::WriteFile(top + "/b", "b");
    EveryEntry walk(top);
    std::string first, second;
    walk.beforeOpening = [&](const std::string& location) {
        if (first.empty()) {
            first = PathOf(location);
        } else if (second.empty()) {
            second = PathOf(location);
            fs::rename(first, first + ".old");
            fs::rename(second, first);
        }
    };
    walk.Run();
    const std::string firstLocation = top + "\\" + fs::path(first).filename().string();
    EXPECT_EQ(walk.missed,
              std::vector<std::string>{top + "\\" + fs::path(second).filename().string()});
    EXPECT_EQ(Counted(walk.visited),
              (std::multiset<std::string>{firstLocation, firstLocation, firstLocation + ".old"}));
}

// A folder whose entries go missing at every listing: the walk gives up after its bound and ends
// with the file not found, on that folder, never claiming it covered it.
TEST(TreeWalk, AFolderThatCannotBeCoveredEndsTheWalk) {
    testing_support::TemporaryDirectory dir;
    const std::string top = dir / "tree";
    fs::create_directories(top + "/sub");
    file_test::WriteFile(top + "/sub/file", "x");
    file_test::WriteFile(top + "/other", "x");
    EveryEntry walk(top);
    int renames = 0;
    walk.beforeOpening = [&](const std::string& location) {
        const std::string path = PathOf(location);
        if (path.starts_with(top + "/sub/")) {
            fs::rename(path, top + "/sub/file" + std::to_string(++renames));
        }
    };
    try {
        walk.Run();
        ADD_FAILURE() << "covered";
    } catch (const FileNotFoundError& error) {
        EXPECT_EQ(error.Code(), 2);
        EXPECT_EQ(error.FirstLocation().View(), top + "\\sub");
    }
    EXPECT_EQ(walk.missed.size(), TreeWalk::RelistingLimit + 1);
    EXPECT_EQ(renames, static_cast<int>(TreeWalk::RelistingLimit) + 1);
}

// A folder that another one stands in for at its name when the visitor opens it (the listed one
// renamed away, a new one made at its name) is not walked as the one listed: the walk looks for
// the listed one, walks it where it went, and then the one at the name as a name not met.
TEST(TreeWalk, AFolderReplacedAtItsNameIsWalkedWhereItWent) {
    testing_support::TemporaryDirectory dir;
    const std::string top = dir / "tree";
    fs::create_directories(top + "/a/inner");
    file_test::WriteFile(top + "/a/inner/file", "original");
    EveryEntry walk(top);
    walk.beforeOpening = [&](const std::string& location) {
        if (location == top + "\\a" && !fs::exists(top + "/a.away")) {
            fs::rename(top + "/a", top + "/a.away");
            fs::create_directory(top + "/a");
            file_test::WriteFile(top + "/a/new", "new");
        }
    };
    walk.Run();
    EXPECT_EQ(
        Counted(walk.visited),
        (std::multiset<std::string>{top + "\\a", top + "\\a.away", top + "\\a.away\\inner",
                                    top + "\\a.away\\inner\\file", top + "\\a", top + "\\a\\new"}));
    EXPECT_EQ(Counted(walk.left),
              (std::multiset<std::string>{top + "\\a.away\\inner", top + "\\a.away", top + "\\a"}));
}

// A folder its visitor could not take once walked (renamed away before it was removed) is looked
// for when the walk lists its folder again, walked again where it went, and left there.
TEST(TreeWalk, AFolderMissedWhenLeftIsWalkedAgainWhereItWent) {
    testing_support::TemporaryDirectory dir;
    const std::string top = dir / "tree";
    fs::create_directories(top + "/a");
    file_test::WriteFile(top + "/a/file", "x");
    EveryEntry walk(top);
    walk.missedWhenLeft = [&](const std::string& location) {
        if (location != top + "\\a")
            return false;
        fs::rename(top + "/a", top + "/a.moved");
        return true;
    };
    walk.Run();
    EXPECT_EQ(walk.left, (std::vector<std::string>{top + "\\a", top + "\\a.moved"}));
    EXPECT_EQ(Counted(walk.visited),
              (std::multiset<std::string>{top + "\\a", top + "\\a\\file", top + "\\a.moved",
                                          top + "\\a.moved\\file"}));
}

// A listing made while an entry is renamed may show it under neither name: once the walk lists a
// folder again, it visits every name it has not met there, also when none of the files it missed
// is there any more. Here the name not met stands for such an entry, and the file missed was
// removed.
TEST(TreeWalk, AFolderListedAgainHasItsNamesNotMetVisitedWhateverWasFound) {
    testing_support::TemporaryDirectory dir;
    const std::string top = dir / "tree";
    fs::create_directories(top);
    file_test::WriteFile(top + "/a", "x");
    file_test::WriteFile(top + "/b", "x");
    EveryEntry walk(top);
    walk.beforeOpening = [&](const std::string& location) {
        // Made before the removal, so that it cannot take the number of the file removed.
        if (walk.met.size() == 1) {
            file_test::WriteFile(top + "/unlisted", "x");
            fs::remove(PathOf(location));
        }
    };
    walk.Run();
    EXPECT_EQ(walk.missed.size(), 1u);
    EXPECT_EQ(walk.visited.size(), 2u);
    EXPECT_EQ(walk.visited.back(), top + "\\unlisted");
}

// A folder removed with all it holds by another program beside the walk, between its opening and
// its listing, while it is listed or while the walk climbs back to it from a folder below, and the
// top itself: what is gone was removed, so the walk passes over it without a failure and goes on
// with the rest of the tree, every entry listed beside it met once.
TEST(TreeWalk, AFolderRemovedBesideTheWalkIsPassedOver) {
    for (const testing_support::RemovalMoment& moment : testing_support::RemovalMoments()) {
        SCOPED_TRACE(moment.what);
        testing_support::TemporaryDirectory dir;
        const std::string top = dir / "tree";
        testing_support::MakeTreeForRemovalMoments(top);
        std::atomic<bool> removed{false};
        testing_support::RemoveAt(moment, top, removed);
        EveryEntry walk(top);
        try {
            walk.Run();
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        win32::ClearInjectedFailures();
        EXPECT_TRUE(removed);
        std::multiset<std::string> besides, expected;
        for (const std::string& location : walk.visited)
            if (!location.starts_with(top + "\\a"))
                besides.insert(location);
        // The top removed once listed: what it held beside "a" was met, visited or found gone;
        // removed before, nothing was.
        const bool topRemoved = *moment.removed == '\0';
        if (topRemoved)
            for (const std::string& location : walk.missed)
                if (!location.starts_with(top + "\\a"))
                    besides.insert(location);
        if (!topRemoved || std::string_view(moment.operation) != "ListFolderW")
            for (int i = 0; i < 5; ++i)
                expected.insert(top + "\\z" + std::to_string(i));
        EXPECT_EQ(besides, expected);
    }
}

// A folder moved to another folder, in the tree or out of it, while the walk is below it (as an
// application's worker moves a finished folder away): its way back up through ".." leads
// elsewhere, so the walk reaches the folder it came down from again from the top, name by name,
// each the very folder it walked, and goes on with the rest of the tree there. Only when that
// folder is no longer at its name either (another folder there is not it) is the way back lost,
// and the walk ends with 3 on the folder moved, never going on outside the tree.
TEST(TreeWalk, AFolderMovedWhileTheWalkIsBelowItLeavesTheWayBackThroughTheTop) {
    struct Case {
        const char* what;
        const char* movedTo;    // the folder "a/deep" goes to, below the test's folder
        const char* aRenamedTo; // what "a" becomes meanwhile, or nothing
        bool goesOn;
    } cases[] = {
        {"moved within the tree", "tree/deep.moved", nullptr, true},
        {"moved out of the tree", "outside/deep", nullptr, true},
        {"moved out, another folder at the name of the folder above", "outside/deep",
         "tree/a.renamed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TemporaryDirectory dir;
        const std::string top = dir / "tree";
        fs::create_directories(top + "/a/deep/deeper");
        fs::create_directories(dir / "outside");
        file_test::WriteFile(top + "/a/deep/deeper/file", "x");
        std::multiset<std::string> rest;
        for (int i = 0; i < 5; ++i) {
            const std::string name = std::to_string(i);
            file_test::WriteFile(top + "/a/f" + name, "x");
            file_test::WriteFile(top + "/z" + name, "x");
            rest.insert({top + "\\a\\f" + name, top + "\\z" + name});
        }
        // The walk's first way back up is from "deeper", the only folder that deep.
        win32::RunBeforeNextCall("OpenParentFolderW", [&] {
            fs::rename(top + "/a/deep", dir / c.movedTo);
            if (c.aRenamedTo) {
                fs::rename(top + "/a", dir / c.aRenamedTo);
                fs::create_directory(top + "/a");
            }
        });
        EveryEntry walk(top);
        win32::DWORD code = 0;
        try {
            walk.Run();
        } catch (const FileIOError& error) {
            code = static_cast<win32::DWORD>(error.Code());
            EXPECT_EQ(error.FirstLocation().View(), top + "\\a\\deep");
        }
        win32::ClearInjectedFailures();
        EXPECT_EQ(code, c.goesOn ? win32::ERROR_SUCCESS : win32::ERROR_PATH_NOT_FOUND);
        EXPECT_EQ(Counted(walk.visited).count(top + "\\a\\deep\\deeper\\file"), 1u);
        if (!c.goesOn)
            continue;
        std::multiset<std::string> met;
        for (const std::string& location : walk.visited)
            if (rest.contains(location))
                met.insert(location);
        EXPECT_EQ(met, rest);
        EXPECT_EQ(walk.left.back(), top + "\\a");
    }
}

} // namespace
