#include "foundation/files/DirectoryLoop.h"

#include "foundation/FileTestSupport.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileLoop.h"
#include "support/TemporaryDirectory.h"
#include "win32/FileApi.h"
#include "win32/NativePath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

std::set<std::string> Listed(DirectoryLoop& loop) {
    std::set<std::string> names;
    for (; loop.HasEntry(); loop.Next())
        names.insert(std::string(loop.Location().NameText().View()));
    return names;
}

TEST(DirectoryLoop, YieldsMatchingEntriesWithoutDotEntries) {
    testing_support::TemporaryDirectory dir;
    {
        DirectoryLoop empty(FileLocation(dir.Path()), "");
        EXPECT_FALSE(empty.HasEntry());
    }
    for (const char* name : {"a.txt", "B.TXT", "a.txte", "noext"})
        file_test::WriteFile(dir / name, "x");
    DirectoryLoop all(FileLocation(dir.Path()), "");
    EXPECT_EQ(Listed(all), (std::set<std::string>{"a.txt", "B.TXT", "a.txte", "noext"}));
    DirectoryLoop texts(FileLocation(dir.Path()), "*.txt");
    EXPECT_EQ(Listed(texts), (std::set<std::string>{"a.txt", "B.TXT"}));
    // A backslash would separate in the entry's location, which would name another file.
    file_test::WriteFile(dir / "..\\a.txt", "x");
    DirectoryLoop unspellable(FileLocation(dir.Path()), "*.txt");
    EXPECT_EQ(Listed(unspellable), (std::set<std::string>{"a.txt", "B.TXT"}));
    DirectoryLoop missing(FileLocation(dir / "absent"), "*.*");
    EXPECT_FALSE(missing.HasEntry());
}

TEST(DirectoryLoop, SkipsAndCountsIllegalNamesWhenAsked) {
    testing_support::TemporaryDirectory dir;
    for (const char* name : {"good", "bad:colon", "bad<angle", "also?bad"})
        file_test::WriteFile(dir / name, "x");
    // A name no location can spell is not there for the loop at all: neither listed nor counted.
    file_test::WriteFile(dir / "bad\\slash", "x");
    DirectoryLoop loop;
    loop.Start(FileLocation(dir.Path()), "*.*", true);
    std::set<std::string> names;
    for (; loop.HasEntry(); loop.Next())
        names.insert(loop.FindData().cFileName);
    EXPECT_EQ(names, (std::set<std::string>{"good"}));
    EXPECT_EQ(loop.SkippedIllegalNames(), 3u);
}

TEST(FileLoop, ItemsComeFromTheSearchAndAMissingDirectoryHasNone) {
    testing_support::TemporaryDirectory dir;
    file_test::WriteFile(dir / "file.bin", std::string(300, 'x'));
    FileLoop loop(FileLocation(dir.Path()), "*.bin");
    ASSERT_TRUE(loop.HasEntry());
    FileItem item = loop.Item();
    EXPECT_EQ(item.Size(), 300u);
    EXPECT_EQ(win32::NativePath(item.Location().ToString()), dir / "file.bin");
    loop.Next();
    EXPECT_FALSE(loop.HasEntry());

    FileLoop missing(FileLocation(dir / "absent"), "*.*");
    EXPECT_FALSE(missing.HasEntry());
    EXPECT_THROW(missing.Item(), FileLoopUninitialized);
    FileLoop onAFile(FileLocation(dir / "file.bin"), "*.*");
    EXPECT_FALSE(onAFile.HasEntry());
}

TEST(FileItem, LooksUpAndSetsTheLastWriteTime) {
    testing_support::TemporaryDirectory dir;
    std::string file = dir / "file.txt";
    file_test::WriteFile(file, "x");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    FileItem item{FileLocation(file)};
    const std::int64_t microseconds = 1'000'000'000'123'456;
    item.SetLastWriteTime(microseconds);
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(status.st_mtim.tv_nsec, 123'456'000);
    EXPECT_TRUE(file_test::IsReadOnly(file));
    ASSERT_TRUE(item.Refresh(FileLocation(file)));
    EXPECT_EQ(win32::FileTimeTicks(item.FindData().ftLastWriteTime),
              116444736000000000u + microseconds * 10);

    EXPECT_THROW(FileItem{FileLocation(dir / "absent")}, FileItemError);
    EXPECT_FALSE(item.Refresh(FileLocation(dir / "absent")));
    EXPECT_THROW(item.SetLastWriteTime(0), FileItemError);
}

TEST(FileItem, RefusesToChangeTheTimeThroughALink) {
    testing_support::TemporaryDirectory dir;
    file_test::WriteFile(dir / "target", "x");
    timespec old[2] = {{5, 0}, {5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "target").c_str(), old, 0), 0);
    std::filesystem::create_symlink(dir / "target", dir / "link");
    FileItem link{FileLocation(dir / "link")};
    EXPECT_THROW(link.SetLastWriteTime(1'000'000'000'000'000), FileItemError);
    struct stat status;
    ASSERT_EQ(::stat((dir / "target").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 5);
}

} // namespace
