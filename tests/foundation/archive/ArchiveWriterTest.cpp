// The archive writer is test tooling, but every archive test leans on it: pin its bytes.
#include "support/ArchiveWriter.h"

#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

using testing_support::ArchiveEnvelope;
using testing_support::ArchiveWriter;
using testing_support::BuildArchive;
using testing_support::FormatArchiveTime;

std::string Inflate(std::string_view compressed) {
    std::string out(1 << 16, '\0');
    uLongf length = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
              Z_OK);
    out.resize(length);
    return out;
}

TEST(ArchiveWriter, FormatsTimesInTheReadersForm) {
    EXPECT_EQ(FormatArchiveTime(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(FormatArchiveTime(1781186709), "Thu, 11 Jun 2026 14:05:09 +0000");
    EXPECT_EQ(FormatArchiveTime(-1), "Wed, 31 Dec 1969 23:59:59 +0000");
}

TEST(ArchiveWriter, WritesRecordsByteForByte) {
    ArchiveWriter::Record wide;
    wide.kind = '1';
    wide.utf8Flag = false;
    wide.time = "T";
    const std::string plain = BuildArchive(ArchiveEnvelope::Plain, [&](ArchiveWriter& w) {
        w.Directory("d", {.time = "T"});
        w.File("d/f", "abc", wide);
        w.End();
    });
    static constexpr char kExpected[] = "2_\x02"
                                        "d/"
                                        "\x01T"
                                        "\0\0\0\0"
                                        "1\x03"
                                        "d/f"
                                        "\x01T"
                                        "\x03\0\0\0\0\0\0\0"
                                        "abc"
                                        "2_\0";
    const std::string expected(kExpected, sizeof kExpected - 1);
    EXPECT_EQ(plain, expected);

    const std::string compressed = BuildArchive(
        ArchiveEnvelope::Compressed,
        [&](ArchiveWriter& w) {
            w.Directory("d", {.time = "T"});
            w.File("d/f", "abc", wide);
            w.End();
        },
        0x04030201);
    ASSERT_GT(compressed.size(), 12u);
    EXPECT_EQ(compressed.substr(0, 12), std::string("##SC001\0\x01\x02\x03\x04", 12));
    EXPECT_EQ(Inflate(std::string_view(compressed).substr(12)), expected);
}

TEST(ArchiveWriter, ArchivesAFolderDirectoriesFirst) {
    testing_support::TemporaryDirectory dir;
    std::filesystem::create_directories(dir / "site/b/c");
    std::ofstream(dir / "site/a.txt") << "A";
    std::ofstream(dir / "site/b/c/x") << "XY";
    testing_support::WriteFolderArchive(dir / "site", dir / "out", ArchiveEnvelope::Plain);
    std::ifstream in(dir / "out", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto a = bytes.find("a.txt"), b = bytes.find("b/"), c = bytes.find("b/c/"),
               x = bytes.find("b/c/x");
    ASSERT_NE(x, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, x);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("2_\0", 3));
}

TEST(ArchiveWriter, RefusesWhatCannotBeUnpackedAsItIsAndLeavesNoArchive) {
    testing_support::TemporaryDirectory dir;
    std::filesystem::create_directories(dir / "looped/sub");
    std::filesystem::create_directory_symlink("..", dir / "looped/sub/up");
    std::filesystem::create_directories(dir / "piped");
    ASSERT_EQ(::mkfifo((dir / "piped/fifo").c_str(), 0600), 0);
    // Unpacked, a name holding a backslash would be a path: "a\b" would land on "a/b".
    std::filesystem::create_directories(dir / "backslashed/a");
    std::ofstream(dir / "backslashed/a/b") << "real";
    std::ofstream(dir / "backslashed/a\\b") << "other";
    std::filesystem::create_directories(dir / "backslashedFolder/x\\y");
    for (const char* folder : {"looped", "piped", "backslashed", "backslashedFolder"}) {
        EXPECT_THROW(
            testing_support::WriteFolderArchive(dir / folder, dir / "out", ArchiveEnvelope::Plain),
            std::runtime_error)
            << folder;
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << folder;
    }
    // A link to a file is archived as the file.
    std::filesystem::create_directories(dir / "linked");
    std::ofstream(dir / "data") << "D";
    std::filesystem::create_symlink(dir / "data", dir / "linked/f");
    testing_support::WriteFolderArchive(dir / "linked", dir / "out", ArchiveEnvelope::Plain);
    std::ifstream in(dir / "out", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\1\0\0\0D2_\0", 8));
}

// An archive written inside the folder it packs leaves itself out, wherever in the folder it is
// and however its path names it: it is the archive of the folder without it, byte for byte.
TEST(ArchiveWriter, AnArchiveInsideItsFolderLeavesItselfOut) {
    testing_support::TemporaryDirectory dir;
    std::filesystem::create_directories(dir / "site/sub");
    std::ofstream(dir / "site/a.txt") << "A";
    std::ofstream(dir / "site/sub/b.txt") << "B";
    std::filesystem::create_directory_symlink(dir / "site", dir / "alias");
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    testing_support::WriteFolderArchive(dir / "site", dir / "outside.zelarchive");
    const std::string outside = bytes(dir / "outside.zelarchive");
    for (const char* inside : {"site/app.zelarchive", "site/sub/app.zelarchive",
                               "alias/sub/app.zelarchive", "site/a.txt.zelarchive"}) {
        SCOPED_TRACE(inside);
        // Written twice: the second run finds the first's archive there, and leaves it out too.
        for (int run = 0; run < 2; ++run) {
            testing_support::WriteFolderArchive(dir / "site", dir / inside);
            EXPECT_EQ(bytes(dir / inside), outside);
        }
        std::filesystem::remove(dir / inside);
    }
}

} // namespace
