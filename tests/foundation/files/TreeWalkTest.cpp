#include "foundation/files/TreeWalk.h"

#include "foundation/FileTestSupport.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "support/UnusualEntries.h"
#include "win32/FileApi.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Asks to go below every entry but a plain file, links and mount points too, and notes each
// location it meets as a message would spell it.
class EveryEntry final : public TreeWalk::Visitor {
public:
    explicit EveryEntry(const std::string& top)
        : location_(top), top_(win32::OpenEntryW(nullptr, top.c_str())),
          walk_(top_.Get(), location_) {}

    void Run() { walk_.Run(*this); }

    AutoHandle Visit(win32::HANDLE folder, win32::ListedEntry& entry) override {
        met.insert(std::string(walk_.LocationOf(entry.name).Text().View()));
        AutoHandle opened(win32::OpenEntryW(folder, entry.name.c_str()));
        win32::BY_HANDLE_FILE_INFORMATION information;
        const bool file =
            opened.IsValid() && win32::GetFileInformationByHandle(opened.Get(), &information) &&
            !(information.dwFileAttributes &
              (win32::FILE_ATTRIBUTE_DIRECTORY | win32::FILE_ATTRIBUTE_REPARSE_POINT));
        return file ? AutoHandle() : std::move(opened);
    }
    void Leave(win32::HANDLE, const std::string&) override {}

    std::set<std::string> met;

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

// A name holding a '\' is written in its escaped form, so the location reads as the folders it
// names; any other name as it is.
TEST(TreeWalk, LocationsSpellNamesHoldingABackslashEscaped) {
    testing_support::TemporaryDirectory dir;
    fs::create_directories(dir / "tree/cache\\tmp");
    file_test::WriteFile(dir / "tree/cache\\tmp/50%", "x");
    file_test::WriteFile(dir / "tree/sessions\\abc", "x");
    EveryEntry walk(dir / "tree");
    walk.Run();
    EXPECT_EQ(walk.met,
              (std::set<std::string>{dir / "tree\\cache%5Ctmp", dir / "tree\\cache%5Ctmp\\50%",
                                     dir / "tree\\sessions%5Cabc"}));
}

// The number of UTF-16 units of a text made of ASCII and of `emoji` (two units each).
std::size_t UnitsOf(const std::string& text, const std::string& emoji) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const bool pair = text.compare(at, emoji.size(), emoji) == 0;
        units += pair ? 2 : 1;
        at += pair ? emoji.size() : 1;
    }
    return units;
}

// Beyond the longest path Windows allows, a location keeps its beginning and its end, with its
// middle elided between whole characters; up to it, a location is whole.
TEST(TreeWalk, ALocationForAMessageIsBounded) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
    std::string emojiName;
    for (int i = 0; i < 63; ++i)
        emojiName += emoji;
    struct Case {
        std::string name; // of each level
        int depth;
    } cases[] = {{std::string(255, 'x'), 100}, {std::string(255, 'x'), 140}, {emojiName, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " levels of " + c.name.substr(0, 4));
        testing_support::TemporaryDirectory dir;
        fs::create_directory(dir / "tree");
        testing_support::MakeFolderChain(dir / "tree", c.depth, c.name);
        std::string whole = dir / "tree";
        for (int level = 0; level <= c.depth; ++level)
            whole += "\\" + c.name;
        EveryEntry walk(dir / "tree");
        walk.Run();
        // The longest location met is the file's at the bottom.
        std::string longest;
        for (const std::string& location : walk.met)
            longest = location.size() > longest.size() ? location : longest;
        if (UnitsOf(whole, emoji) <= TreeWalk::MessageLocationLimit) {
            EXPECT_EQ(longest, whole);
            continue;
        }
        const std::size_t elided = longest.find("...");
        ASSERT_NE(elided, std::string::npos);
        const std::string head = longest.substr(0, elided);
        const std::string tail = longest.substr(elided + 3);
        EXPECT_EQ(whole.compare(0, head.size(), head), 0);
        EXPECT_TRUE(whole.ends_with(tail));
        EXPECT_LE(UnitsOf(longest, emoji), TreeWalk::MessageLocationLimit);
        EXPECT_GE(UnitsOf(longest, emoji), TreeWalk::MessageLocationLimit - 4);
        // Cut between whole characters: what is kept of each end is made of whole names' parts
        // that are whole characters.
        for (const std::string* end : {&head, &tail}) {
            std::string rest = *end;
            for (std::size_t at; (at = rest.find(emoji)) != std::string::npos;)
                rest.erase(at, emoji.size());
            EXPECT_EQ(rest.find_first_of("\x80\x98\x9F\xF0"), std::string::npos);
        }
    }
}

} // namespace
