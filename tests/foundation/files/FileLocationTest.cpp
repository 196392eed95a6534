#include "foundation/files/FileLocation.h"

#include "foundation/core/ICUResult.h"
#include "foundation/files/FileIOError.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

std::string Text(const FileLocation& location) {
    return std::string(location.Text().View());
}

std::string Narrow(const std::u16string& text) {
    std::string result;
    for (char16_t unit : text)
        result += unit < 0x80 ? static_cast<char>(unit) : '#';
    return result;
}

TEST(FileLocation, ConstructionDropsOneTrailingSeparator) {
    struct Case {
        const char* given;
        const char* kept;
    } cases[] = {
        {"C:\\dir\\", "C:\\dir"}, {"C:\\", "C:"}, {"/a/b/", "/a/b"}, {"\\", "\\"}, {"/", "/"},
        {"a\\\\", "a\\"},         {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(FileLocation(c.given)), c.kept) << c.given;
}

TEST(FileLocation, ParentAndRoot) {
    struct Case {
        const char* location;
        const char* parent;
    } cases[] = {
        {"\\a", "\\"},         {"/a/b", "/a"},  {"\\\\server\\share", "\\\\server"},
        {"C:\\x\\y", "C:\\x"}, {"C:\\x", "C:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(FileLocation(c.location).Parent()), c.parent) << c.location;

    for (const char* root : {"C:\\", "\\", "/", "\\\\server"}) {
        EXPECT_TRUE(FileLocation(root).IsRoot()) << root;
        EXPECT_THROW(FileLocation(root).Parent(), RootHasNoParent) << root;
    }
    EXPECT_FALSE(FileLocation("/a").IsRoot());
    EXPECT_THROW(FileLocation("a").Parent(), InvalidFileLocation);
    EXPECT_THROW(FileLocation().Parent(), EmptyFileLocationError);
    EXPECT_THROW(FileLocation().IsRoot(), EmptyFileLocationError);
}

TEST(FileLocation, PathRootFlags) {
    PathRoot drive = PathRoot::Of("c:\\x");
    EXPECT_TRUE(drive.drive && drive.rooted && !drive.unc && !drive.rootAlone);
    EXPECT_EQ(drive.rootText.View(), "c:");
    PathRoot unc = PathRoot::Of("\\\\server\\share");
    EXPECT_TRUE(unc.unc && unc.rooted && !unc.rootAlone);
    EXPECT_FALSE(PathRoot::Of("//server/share").unc);
    EXPECT_FALSE(PathRoot::Of("relative").rooted);
}

TEST(FileLocation, ChildLocations) {
    EXPECT_EQ(Text(ChildFileLocation("C:\\x", "/y/z/")), "C:\\x\\y/z");
    EXPECT_EQ(Text(ChildFileLocation("/x/", "y")), "/x\\y");
    EXPECT_EQ(Text(ChildFileLocation("/", "y")), "/y");
    EXPECT_EQ(Text(ChildFileLocation("C:\\x", "")), "C:\\x");
    EXPECT_EQ(Text(ChildFileLocation("C:\\x", "\\/\\")), "C:\\x");
    EXPECT_THROW(ChildFileLocation(FileLocation(), "y"), EmptyFileLocationError);
}

TEST(FileLocation, NamesAndTexts) {
    EXPECT_EQ(FileLocation("/a\\b/c.txt").NameText().View(), "c.txt");
    EXPECT_EQ(FileLocation("plain").NameText().View(), "plain");
    EXPECT_TRUE(FileLocation().Name().IsEmpty());
    EXPECT_THROW(FileLocation("/a/..").Name(), IllegalFileNameReserved);
    EXPECT_EQ(FileLocation("\\var\\lib/zel\\x\\").ToString(), "\\var\\lib/zel\\x");
}

TEST(FileLocation, WindowsPathGetsTheLongFormOnlyWhenNeeded) {
    std::string longTail(290, 'a');
    std::string drive = "C:/dir/" + longTail;
    std::string windowsDrive = "C:\\dir\\" + longTail;
    std::string unc = "\\\\server\\share\\" + longTail;
    std::string short258 = "C:/" + std::string(255, 'b');
    struct Case {
        std::string location;
        std::string windowsPath;
    } cases[] = {
        {short258, short258},
        {drive, "\\\\?\\" + windowsDrive},
        {"C:/dir/../" + longTail, "C:\\dir\\..\\" + longTail},
        {"C:/dir/" + longTail + "/.", "C:\\dir\\" + longTail + "\\."},
        {unc, "\\\\?\\UNC\\server\\share\\" + longTail},
        {"/var/" + longTail, "/var/" + longTail},
    };
    for (const auto& c : cases) {
        std::u16string path = FileLocation(c.location).ToWindowsPath();
        EXPECT_EQ(Narrow(path), c.windowsPath) << c.location;
        EXPECT_EQ(path.c_str()[path.size()], u'\0');
    }
    // Counted in UTF-16 units: 200 two-byte letters are 400 bytes but only 203 units.
    std::string umlauts = "C:\\";
    for (int i = 0; i < 200; ++i)
        umlauts += "\xc3\xa4";
    EXPECT_EQ(FileLocation(umlauts).ToWindowsPath().size(), 203u);
    EXPECT_THROW(FileLocation("C:\\\x80").ToWindowsPath(), WindowsCharacterSetResult);
}

TEST(FileLocation, CompareIgnoresAsciiCase) {
    EXPECT_EQ(FileLocation("C:\\Dir").Compare(FileLocation("c:\\dIR")), 0);
    EXPECT_LT(FileLocation("/abc").Compare(FileLocation("/ABD")), 0);
    EXPECT_LT(FileLocation("/ab").Compare(FileLocation("/abc")), 0);
    EXPECT_GT(FileLocation("/b").Compare(FileLocation("/a")), 0);
}

TEST(FileLocation, AncestorsAcrossBothSeparators) {
    struct Case {
        const char* ancestor;
        const char* other;
        bool expected;
    } cases[] = {
        {"/var/lib", "/var/lib/zel/x", true},
        {"\\var\\lib", "/var/lib/zel", true},
        {"/var/lib", "\\VAR\\LIB\\zel", true},
        {"/", "/var", true},
        {"C:", "c:\\x", true},
        {"/var/lib", "/var/lib", false},
        {"/var/lib", "/var/library/x", false},
        {"/var/lib/zel", "/var/lib", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileLocation(c.ancestor).IsAncestorOf(FileLocation(c.other)), c.expected)
            << c.ancestor << " over " << c.other;
    EXPECT_THROW(FileLocation("x").IsAncestorOf(FileLocation("a\\b")), InvalidFileLocation);
}

TEST(FileLocation, FindLast) {
    FileLocation location("/a/b/a/b");
    EXPECT_EQ(location.FindLast("a/", 7), 5);
    EXPECT_EQ(location.FindLast("a/", 5), 5);
    EXPECT_EQ(location.FindLast("a/", 4), 1);
    EXPECT_EQ(location.FindLast("a/", 3), 1);
    EXPECT_EQ(location.FindLast("zz", 7), -1);
}

TEST(FileLocation, KindsOnDisk) {
    testing_support::TemporaryDirectory dir;
    std::ofstream(dir / "file.txt") << "x";
    FileLocation file(dir / "file.txt"), folder(dir.Path()), missing(dir / "absent");
    EXPECT_TRUE(IsFileLocation(file));
    EXPECT_FALSE(IsFileLocation(folder));
    EXPECT_TRUE(folder.IsDirectory());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(FileLocation().Attributes(), 0xFFFFFFFFu);
    EXPECT_THROW(missing.IsDirectory(), InvalidFileAttrs);
    EXPECT_THROW(IsFileLocation(missing), InvalidFileAttrs);
    EXPECT_EQ(std::filesystem::path(GetCurrentDirectoryLocation().ToString()),
              std::filesystem::current_path());
    EXPECT_EQ(GetExecutableLocation().ToString(), std::filesystem::read_symlink("/proc/self/exe"));
}

} // namespace
