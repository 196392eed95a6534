#include "win32/internal/DescriptorIO.h"

#include "support/TemporaryDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace win32;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

class DescriptorIO : public testing::Test {
protected:
    void SetUp() override {
        folder = Descriptor(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(folder.Get(), 0);
    }

    // Writes `text` durably as "final" through the temporary "staged".
    int Write(const std::string& text, Placement placement, mode_t mode = 0600) {
        return WriteFileDurably({folder.Get(), "staged", "final", placement, mode}, [&](int fd) {
            int error;
            WriteAll(fd, text.data(), text.size(), -1, error);
            return error;
        });
    }

    testing_support::TemporaryDirectory dir;
    Descriptor folder;
};

TEST_F(DescriptorIO, WriteAllWritesEverythingAtThePositionOrAtAnOffset) {
    Descriptor file(::open((dir / "data").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(file.Get(), 0);
    std::string big(1 << 20, 'a');
    int error = -1;
    EXPECT_EQ(WriteAll(file.Get(), big.data(), big.size(), -1, error), big.size());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(WriteAll(file.Get(), "XY", 2, 3, error), 2u);
    EXPECT_EQ(WriteAll(file.Get(), "z", 1, -1, error), 1u); // the position did not move
    std::string expected = big;
    expected.replace(3, 2, "XY");
    expected += 'z';
    EXPECT_EQ(ReadText(dir / "data"), expected);

    char buffer[8];
    ASSERT_EQ(::lseek(file.Get(), 0, SEEK_SET), 0);
    EXPECT_EQ(ReadUpTo(file.Get(), buffer, sizeof buffer, error), sizeof buffer);
    EXPECT_EQ(std::string(buffer, 8), "aaaXYaaa");

    Descriptor readOnly(::open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(WriteAll(readOnly.Get(), "x", 1, -1, error), 0u);
    EXPECT_EQ(error, EBADF);
}

TEST_F(DescriptorIO, ReplaceRenamesOverTheOldFileAndLeavesNoTemporary) {
    WriteText(dir / "final", "old");
    ASSERT_EQ(Write("new", Placement::Replace, 0640), 0);
    EXPECT_EQ(ReadText(dir / "final"), "new");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"final"});
    struct stat status;
    ASSERT_EQ(::stat((dir / "final").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(DescriptorIO, KeepLinksOnlyAFreeNameAndAnExistingFileWins) {
    ASSERT_EQ(Write("first", Placement::Keep), 0);
    EXPECT_EQ(ReadText(dir / "final"), "first");
    ASSERT_EQ(Write("second", Placement::Keep), 0);
    EXPECT_EQ(ReadText(dir / "final"), "first");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"final"});
}

TEST_F(DescriptorIO, AFailedFillLeavesTheOldFileAndNoTemporary) {
    WriteText(dir / "final", "old");
    int error = WriteFileDurably({folder.Get(), "staged", "final"}, [](int fd) {
        int failure;
        WriteAll(fd, "partial", 7, -1, failure);
        return ENOSPC;
    });
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(ReadText(dir / "final"), "old");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"final"});
}

// Whatever is planted at the temporary name is never written through or reused.
TEST_F(DescriptorIO, APlantedTemporaryIsRefusedAndNothingIsWrittenThroughIt) {
    WriteText(dir / "elsewhere", "precious");
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "staged").c_str()), 0);
    bool filled = false;
    int error = WriteFileDurably({folder.Get(), "staged", "final"}, [&](int) {
        filled = true;
        return 0;
    });
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(filled);
    EXPECT_EQ(ReadText(dir / "elsewhere"), "precious");
    EXPECT_FALSE(fs::exists(dir / "final"));
}

// A writer killed halfway leaves the old file as it was and no name for its partial one, so
// nothing of it piles up in the folder.
TEST_F(DescriptorIO, AWriterKilledWhileFillingLeavesOnlyTheOldFile) {
    WriteText(dir / "final", "old");
    for (Placement placement : {Placement::Replace, Placement::Keep}) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            WriteFileDurably({folder.Get(), "staged", "final", placement}, [](int fd) {
                int error;
                WriteAll(fd, "partial", 7, -1, error);
                ::_exit(0);
                return 0;
            });
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadText(dir / "final"), "old");
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"final"});
    }
}

TEST_F(DescriptorIO, FlushDirectoryReportsWhatCannotBeOpened) {
    EXPECT_EQ(FlushDirectory(dir.Path()), 0);
    EXPECT_EQ(FlushDirectory(dir / "absent"), ENOENT);
    WriteText(dir / "file", "x");
    EXPECT_EQ(FlushDirectory(dir / "file"), ENOTDIR);
    ASSERT_EQ(WriteFileDurably({folder.Get(), "staged", "final", Placement::Replace, 0600, true},
                               [](int) { return 0; }),
              0);
    EXPECT_TRUE(fs::exists(dir / "final"));
}

// A listing meets every entry once, with its name, type and inode number, "." and ".." too, also
// when the entries fill many reads of the kernel's records, and leaves the descriptor it was given
// where it was; one of a folder that is gone fails as not found, and one of no folder as such.
TEST_F(DescriptorIO, VisitDirectoryMeetsEveryEntryOnce) {
    std::set<std::string> expected = {".", ".."};
    for (int i = 0; i < 1500; ++i) {
        // Long names, so that the records fill several reads.
        const std::string name = std::string(200, 'n') + std::to_string(i);
        WriteText(dir / name, "x");
        expected.insert(name);
    }
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    expected.insert("folder");
    std::multiset<std::string> met;
    for (int round = 0; round < 2; ++round) {
        met.clear();
        ASSERT_EQ(VisitDirectory(folder.Get(),
                                 [&](const dirent& item) {
                                     met.insert(item.d_name);
                                     struct stat status {};
                                     ASSERT_EQ(::fstatat(folder.Get(), item.d_name, &status,
                                                         AT_SYMLINK_NOFOLLOW),
                                               0);
                                     EXPECT_EQ(item.d_ino, status.st_ino) << item.d_name;
                                     EXPECT_EQ(item.d_type == DT_DIR, S_ISDIR(status.st_mode))
                                         << item.d_name;
                                 }),
                  0);
        EXPECT_EQ(met, std::multiset<std::string>(expected.begin(), expected.end()));
    }

    Descriptor gone(::open((dir / "folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::rmdir((dir / "folder").c_str()), 0);
    met.clear();
    const int goneError =
        VisitDirectory(gone.Get(), [&](const dirent& item) { met.insert(item.d_name); });
    EXPECT_EQ(goneError, ENOENT);
    EXPECT_TRUE(met.empty()) << met.size();
    Descriptor file(
        ::open((dir / std::string(200, 'n').append("0")).c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(VisitDirectory(file.Get(), [](const dirent&) {}), ENOTDIR);
}

} // namespace
