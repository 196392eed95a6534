#include "foundation/archive/ExtractArchive.h"

#include "foundation/archive/CompressedFileReader.h"
#include "foundation/archive/CompressionErrors.h"
#include "foundation/core/FormatError.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileName.h"
#include "foundation/streams/ConstDataReader.h"
#include "foundation/streams/DataStreamErrors.h"
#include "support/ArchiveWriter.h"
#include "support/MessageNames.h"
#include "support/RecordedLog.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ArchiveEnvelope;
using testing_support::ArchiveRecord;
using testing_support::ArchiveWriter;
using testing_support::BuildArchive;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every path below `root`, relative to it, directories with a trailing '/'.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> paths;
    if (!fs::exists(root))
        return paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    return paths;
}

std::int64_t LastWriteSeconds(const fs::path& path) {
    const auto time = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

// A scratch folder with the target below it, so that anything escaping the target shows up.
class ExtractArchiveTest : public testing::Test {
protected:
    fs::path Target() const { return fs::path(scratch_.Path()) / "target"; }
    void SetUp() override { fs::create_directory(Target()); }

    void Extract(const std::string& archive, std::uint64_t limit = 0) {
        ConstDataReader source{TextRange(archive)};
        ExtractArchive(source, FileLocation(Target().string()), limit);
    }
    // Nothing but the target exists in the scratch folder.
    void ExpectNothingOutsideTarget() const {
        std::set<std::string> outside;
        for (const auto& entry : fs::directory_iterator(scratch_.Path()))
            outside.insert(entry.path().filename().string());
        EXPECT_EQ(outside, std::set<std::string>{"target"});
    }

    testing_support::TemporaryDirectory scratch_;
};

// The layout pinned without the archive writer: an entry stream written out byte by byte,
// compressed with zlib's own one-call API behind the 12-byte envelope.
TEST_F(ExtractArchiveTest, ReadsAnArchiveWrittenByteByByte) {
    static constexpr char kEntries[] = "2_\x04"
                                       "dir/" // UTF-8 directory "dir/"
                                       "\x1f"
                                       "Fri, 11 Dec 2026 14:05:09 +0100" // 31-byte time text
                                       "\x00\x00\x00\x00"                // size 0
                                       "1\x0b"
                                       "dir\\a b.txt" // ANSI name with a backslash, 64-bit size
                                       "\x1f"
                                       "Sat, 12 Dec 2026 00:00:01 +0000"
                                       "\x05\x00\x00\x00\x00\x00\x00\x00"
                                       "hello"
                                       "_\x00"; // end record
    const std::string entries(kEntries, sizeof kEntries - 1);
    std::string zlib(compressBound(entries.size()), '\0');
    uLongf length = zlib.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlib.data()), &length,
                       reinterpret_cast<const Bytef*>(entries.data()), entries.size()),
              Z_OK);
    zlib.resize(length);

    for (const std::string& archive :
         {std::string("##SC001\0\xde\xad\xbe\xef", 12) + zlib, entries}) {
        fs::remove_all(Target());
        Extract(archive);
        EXPECT_EQ(Tree(Target()), (std::set<std::string>{"dir/", "dir/a b.txt"}));
        EXPECT_EQ(ReadFile(Target() / "dir/a b.txt"), "hello");
        // 2026-12-12 00:00:01 UTC, lowered to an even second.
        EXPECT_EQ(LastWriteSeconds(Target() / "dir/a b.txt"), 1797033600);
    }
    ExpectNothingOutsideTarget();
}

TEST_F(ExtractArchiveTest, MatchesTheWritersOutput) {
    const std::string written = BuildArchive(ArchiveEnvelope::Plain, [](ArchiveWriter& w) {
        w.Directory("dir", {.time = "Fri, 11 Dec 2026 14:05:09 +0100"});
        w.File("dir\\a b.txt", "hello",
               {.kind = '1', .utf8Flag = false, .time = "Sat, 12 Dec 2026 00:00:01 +0000"});
        w.End({.utf8Flag = false});
    });
    Extract(written);
    EXPECT_EQ(ReadFile(Target() / "dir/a b.txt"), "hello");
}

// Hostile names: every one lands below the target or is refused; none escapes it.
struct HostileName {
    std::string name;
    std::optional<std::string> landsAt; // relative to the target; nullopt: refused
    std::function<void(const std::function<void()>&)> expectError = nullptr;
};

template <typename Error>
std::function<void(const std::function<void()>&)> Throws() {
    return [](const std::function<void()>& call) { EXPECT_THROW(call(), Error); };
}

class HostileNames : public ExtractArchiveTest, public testing::WithParamInterface<HostileName> {};

TEST_P(HostileNames, StayBelowTheTarget) {
    const HostileName& c = GetParam();
    const std::string archive = BuildArchive(ArchiveEnvelope::Compressed, [&](ArchiveWriter& w) {
        if (c.landsAt && fs::path(*c.landsAt).has_parent_path())
            w.Directory(fs::path(*c.landsAt).parent_path().string());
        w.File(c.name, "payload");
        w.End();
    });
    if (c.landsAt) {
        Extract(archive);
        EXPECT_EQ(ReadFile(Target() / *c.landsAt), "payload");
    } else {
        c.expectError([&] { Extract(archive); });
        EXPECT_TRUE(Tree(Target()).empty());
    }
    ExpectNothingOutsideTarget();
}

using S = std::string;

INSTANTIATE_TEST_SUITE_P(
    Table, HostileNames,
    testing::Values(HostileName{"../../x.txt", S("x.txt")},
                    HostileName{"..\\..\\x.txt", S("x.txt")},
                    HostileName{"a/../../b/c.txt", S("b/c.txt")}, HostileName{"/etc/x", S("etc/x")},
                    HostileName{"\\etc\\x", S("etc/x")},
                    HostileName{"//server/share/x", S("server/share/x")},
                    HostileName{"a/b/../../../../etc/passwd", S("etc/passwd")},
                    HostileName{"./x/./y", S("x/y")}, HostileName{"x//y", S("x/y")},
                    HostileName{S("x\0../../y", 9), S("x")}, // the first zero byte ends the name
                    HostileName{S("y\0", 2), S("y")}, HostileName{"...", S("...")},
                    HostileName{"con", S("con")},
                    HostileName{"\xC3\xA9t\xC3\xA9.txt", S("\xC3\xA9t\xC3\xA9.txt")},
                    HostileName{"C:/x.txt", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"C:x", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"\\\\?\\C:\\x", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a\x01"
                                "b",
                                std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a\nb", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a\x1f"
                                "b",
                                std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a\"b", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a*b", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a<b", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a>b", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a?b", std::nullopt, Throws<IllegalFileName>()},
                    HostileName{"a|b", std::nullopt, Throws<IllegalFileName>()},
                    // Names that resolve to the target itself cannot be files.
                    HostileName{"..", std::nullopt, Throws<FormatError>()},
                    HostileName{".", std::nullopt, Throws<FormatError>()},
                    HostileName{"a/..", std::nullopt, Throws<FormatError>()},
                    HostileName{S("\0", 1), std::nullopt, Throws<FormatError>()}));

// An entry refused for its name is named in the failure, whole and on one line: the bytes that
// would end the line, start a terminal's escape, end the quoted name or show as nothing are
// written as their escapes.
TEST_F(ExtractArchiveTest, ARefusedEntryIsNamedEscaped) {
    const struct Case {
        std::string entry;
        bool utf8;
        std::string named;
    } cases[] = {
        {"dir/a\"b.txt", true, "dir/a%22b.txt"},
        {"a\r\nb", true, "a%0D%0Ab"},
        {"x/\x1B[31mred", true, "x/%1B[31mred"},
        {"C:\\x.txt", false, "C:/x.txt"},
        {"cfg\xE2\x80\x8B\".json", true, "cfg%E2%80%8B%22.json"},
        {"../a|b", true, "../a|b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        try {
            Extract(BuildArchive(ArchiveEnvelope::Compressed, [&](ArchiveWriter& w) {
                w.File(c.entry, "x", {.utf8Flag = c.utf8});
                w.End();
            }));
            ADD_FAILURE() << "extracted";
        } catch (const IllegalFileName& error) {
            EXPECT_EQ(error.MessageText().View(), "class IllegalFileName on \"" + c.named + "\"");
            EXPECT_STREQ(error.what(), ("class IllegalFileName on \"" + c.named + "\"").c_str());
        }
    }
    EXPECT_TRUE(Tree(Target()).empty());
}

TEST_F(ExtractArchiveTest, NameEncodingsAndSeparatorsAgree) {
    Extract(BuildArchive(ArchiveEnvelope::Plain, [](ArchiveWriter& w) {
        w.Directory("a");
        w.File("a\\b.txt", "utf8", {.utf8Flag = true});
        w.End();
    }));
    EXPECT_EQ(ReadFile(Target() / "a/b.txt"), "utf8");
    Extract(BuildArchive(ArchiveEnvelope::Plain, [](ArchiveWriter& w) {
        w.File("a/b.txt", "ansi", {.utf8Flag = false});
        w.End();
    }));
    EXPECT_EQ(ReadFile(Target() / "a/b.txt"), "ansi");
    EXPECT_EQ(Tree(Target()), (std::set<std::string>{"a/", "a/b.txt"}));
}

TEST_F(ExtractArchiveTest, BothSizeKindsGiveTheSameFile) {
    for (char kind : {'_', '1'}) {
        fs::remove_all(Target());
        fs::create_directory(Target());
        Extract(BuildArchive(ArchiveEnvelope::Compressed, [&](ArchiveWriter& w) {
            w.File("f", "abc", {.kind = kind});
            w.End({.kind = kind});
        }));
        EXPECT_EQ(ReadFile(Target() / "f"), "abc") << kind;
    }
}

TEST_F(ExtractArchiveTest, DirectoryEntries) {
    Extract(BuildArchive(ArchiveEnvelope::Plain, [](ArchiveWriter& w) {
        w.Directory("/");         // the target itself: nothing to create
        w.File(S("d/\0", 3), ""); // a directory named with a final zero byte
        w.Directory("x/y/z");     // missing parents are created too
        w.Directory("x");         // an existing directory is accepted
        w.File("x/y/z/f", "in z");
        w.End();
    }));
    EXPECT_EQ(Tree(Target()), (std::set<std::string>{"d/", "x/", "x/y/", "x/y/z/", "x/y/z/f"}));

    EXPECT_THROW(Extract(BuildArchive(ArchiveEnvelope::Plain,
                                      [](ArchiveWriter& w) { w.Directory("e", {.size = 1}); })),
                 FormatError);
    EXPECT_FALSE(fs::exists(Target() / "e"));
    EXPECT_THROW(Extract(BuildArchive(ArchiveEnvelope::Plain,
                                      [](ArchiveWriter& w) { w.Directory("x/y/z/f"); })),
                 FileFoundError);
}

TEST_F(ExtractArchiveTest, FilesNeedTheirDirectory) {
    EXPECT_THROW(
        Extract(BuildArchive(ArchiveEnvelope::Plain, [](ArchiveWriter& w) { w.File("d/f", "x"); })),
        DirectoryNotFoundError);
    EXPECT_TRUE(Tree(Target()).empty());

    // A missing target: a first file fails, a first directory creates the target with it.
    fs::remove(Target());
    EXPECT_THROW(
        Extract(BuildArchive(ArchiveEnvelope::Plain, [](ArchiveWriter& w) { w.File("f", "x"); })),
        DirectoryNotFoundError);
    EXPECT_FALSE(fs::exists(Target()));
    Extract(BuildArchive(ArchiveEnvelope::Plain, [](ArchiveWriter& w) {
        w.Directory("d");
        w.File("f", "x");
        w.End();
    }));
    EXPECT_EQ(Tree(Target()), (std::set<std::string>{"d/", "f"}));
}

TEST_F(ExtractArchiveTest, EntryTimes) {
    const struct {
        const char* time;
        std::optional<std::int64_t> seconds; // nullopt: the time of writing stays
    } cases[] = {
        {"Thu, 01 Jan 2026 10:00:03 +0000", 1767261602}, // odd: one second earlier
        {"Thu, 01 Jan 2026 10:00:04 +0000", 1767261604},
        {"Thu, 01 Jan 2026 11:00:05 +0100", 1767261604},
        {"01 Jan 2026 10:00 GMT", 1767261600},
        {"Thu, 01 Jan 2026 10:00:03", std::nullopt}, // no zone
        {"yesterday", std::nullopt},
        {"Thu, 31 Apr 2026 10:00:03 +0000", std::nullopt},
        {"01 Jan 1960 00:00:01 +0000", -315619200},   // before 1970: applied
        {"01 Jan 1600 00:00:00 +0000", std::nullopt}, // before 1601: not applicable
        {"01 Jan 0001 00:00:00 +0000", std::nullopt},
    };
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    const std::int64_t writingTime =
        std::chrono::floor<std::chrono::seconds>(before).time_since_epoch().count();
    int index = 0;
    Extract(BuildArchive(ArchiveEnvelope::Compressed, [&](ArchiveWriter& w) {
        for (const auto& c : cases)
            w.File("f" + std::to_string(index++), "x", {.time = c.time});
        w.End();
    }));
    const auto after = std::chrono::system_clock::now() + std::chrono::seconds(5);
    const std::int64_t afterWriting =
        std::chrono::floor<std::chrono::seconds>(after).time_since_epoch().count();
    index = 0;
    for (const auto& c : cases) {
        const std::int64_t seconds = LastWriteSeconds(Target() / ("f" + std::to_string(index++)));
        if (c.seconds) {
            EXPECT_EQ(seconds, *c.seconds) << c.time;
        } else {
            EXPECT_GE(seconds, writingTime) << c.time;
            EXPECT_LE(seconds, afterWriting) << c.time;
        }
    }
}

// A deployment that returns has every file on disk, times included: each file's time is set
// before the flush that ends it.
TEST_F(ExtractArchiveTest, EntryTimesAreSetBeforeTheFilesAreFlushed) {
    const std::int64_t times[] = {1767261604, -315619200};
    std::vector<std::int64_t> atFlush;
    for (int file = 0; file < 2; ++file) {
        win32::RunBeforeNextCall("FlushFileBuffers", [&, file] {
            atFlush.push_back(LastWriteSeconds(Target() / ("f" + std::to_string(file))));
        });
    }
    Extract(BuildArchive(ArchiveEnvelope::Plain, [&](ArchiveWriter& w) {
        for (int file = 0; file < 2; ++file) {
            w.File("f" + std::to_string(file), "x",
                   {.time = testing_support::FormatArchiveTime(times[file])});
        }
        w.End();
    }));
    win32::ClearInjectedFailures();
    EXPECT_EQ(atFlush, std::vector<std::int64_t>(std::begin(times), std::end(times)));
}

TEST_F(ExtractArchiveTest, RoundsTimesDownToEvenSeconds) {
    constexpr std::int64_t first = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t last = std::numeric_limits<std::int64_t>::max();
    // No even second at or before these is representable: they get the earliest one that is.
    constexpr std::int64_t earliest = -9'223'372'036'854'000'000;
    const struct {
        std::int64_t microseconds, rounded;
    } cases[] = {
        {3'999'999, 2'000'000},
        {4'000'000, 4'000'000},
        {0, 0},
        {-1, -2'000'000},
        {-3'000'000, -4'000'000},
        {last, 9'223'372'036'854'000'000},
        {earliest + 1'999'999, earliest},
        {earliest, earliest},
        {earliest - 1, earliest},
        {first, earliest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundDownToEvenSecond(c.microseconds), c.rounded) << c.microseconds;
}

TEST_F(ExtractArchiveTest, EmptyArchives) {
    Extract(std::string("_\0abcdef", 8)); // plain: ends at its end record
    for (std::uint32_t word : {0u, 0xFFFFFFFFu, 0x12345678u})
        Extract(BuildArchive(
            ArchiveEnvelope::Compressed, [](ArchiveWriter& w) { w.End({.utf8Flag = false}); },
            word));
    EXPECT_TRUE(Tree(Target()).empty());
    EXPECT_THROW(Extract(std::string("_\0", 2)), NoMoreData); // shorter than 8 bytes
    EXPECT_THROW(Extract(""), NoMoreData);
}

TEST_F(ExtractArchiveTest, MalformedRecords) {
    const struct {
        const char* what;
        std::function<void(ArchiveWriter&)> records;
    } formatErrors[] = {
        {"kind byte", [](ArchiveWriter& w) { w.File("f", "x", {.kind = 'x'}); }},
        {"kind after the flag",
         [](ArchiveWriter& w) {
             w.Raw("22\x01"
                   "f");
         }},
        {"time length 0", [](ArchiveWriter& w) { w.File("f", "x", {.time = ""}); }},
    };
    for (const auto& c : formatErrors) {
        const std::string archive = BuildArchive(ArchiveEnvelope::Plain, [&](ArchiveWriter& w) {
            c.records(w);
            w.Raw(std::string(16, '\0'));
        });
        EXPECT_THROW(Extract(archive), FormatError) << c.what;
    }
    EXPECT_TRUE(Tree(Target()).empty());
}

// Content of a mix of runs and noise, so that compressed archives are long enough to cut.
std::string Content(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 5 ? 'a' + i % 11 : generator());
    return bytes;
}

TEST_F(ExtractArchiveTest, CutOrCorruptArchivesFailAndLeaveNoPartialFile) {
    const std::string first = Content(3000, 1), second = Content(200000, 2);
    for (auto envelope : {ArchiveEnvelope::Plain, ArchiveEnvelope::Compressed}) {
        const std::string archive = BuildArchive(envelope, [&](ArchiveWriter& w) {
            w.File("first", first);
            w.File("second", second);
            w.End();
        });
        const bool compressed = envelope == ArchiveEnvelope::Compressed;
        // Cuts inside the second file's content and inside the end record.
        for (std::size_t keep : {archive.size() / 2, archive.size() - 1}) {
            fs::remove_all(Target());
            fs::create_directory(Target());
            const std::string cut = archive.substr(0, keep);
            if (compressed)
                EXPECT_THROW(Extract(cut), ZlibError) << keep;
            else
                EXPECT_THROW(Extract(cut), NoMoreData) << keep;
            EXPECT_EQ(ReadFile(Target() / "first"), first);
            // A file cut short is removed; one that was complete may stay.
            const fs::path path = Target() / "second";
            if (keep == archive.size() / 2)
                EXPECT_FALSE(fs::exists(path)) << keep;
            else
                EXPECT_TRUE(!fs::exists(path) || ReadFile(path) == second) << keep;
        }
        if (!compressed)
            continue;
        std::string corrupt = archive;
        for (std::size_t i = archive.size() / 2; i < archive.size() / 2 + 64; ++i)
            corrupt[i] = static_cast<char>(corrupt[i] ^ 0xA5);
        fs::remove_all(Target());
        fs::create_directory(Target());
        EXPECT_THROW(Extract(corrupt), ZlibError);
        EXPECT_EQ(ReadFile(Target() / "first"), first);
    }
    // A sound zlib stream whose entries stop inside a file's content: the file is removed too.
    for (auto envelope : {ArchiveEnvelope::Plain, ArchiveEnvelope::Compressed}) {
        EXPECT_THROW(Extract(BuildArchive(envelope,
                                          [](ArchiveWriter& w) {
                                              w.File("whole", "abcd");
                                              w.File("short", "abcd", {.size = 10});
                                          })),
                     NoMoreData);
        EXPECT_EQ(ReadFile(Target() / "whole"), "abcd");
        EXPECT_FALSE(fs::exists(Target() / "short"));
    }
    const std::string header =
        BuildArchive(ArchiveEnvelope::Plain, [&](ArchiveWriter& w) { w.File("name", "x"); });
    for (std::size_t keep = 8; keep < header.size() - 1; ++keep)
        EXPECT_THROW(Extract(header.substr(0, keep)), NoMoreData) << keep;
}

TEST_F(ExtractArchiveTest, ByteLimitOneByteEitherSide) {
    const std::string content = Content(100000, 3);
    const std::string archive = BuildArchive(ArchiveEnvelope::Compressed, [&](ArchiveWriter& w) {
        w.Directory("d");
        w.File("d/f", content);
        w.End();
    });
    const std::string plain = BuildArchive(ArchiveEnvelope::Plain, [&](ArchiveWriter& w) {
        w.Directory("d");
        w.File("d/f", content);
        w.End();
    });
    const std::uint64_t produced = CompressedFileReader::HeaderSize + plain.size();
    Extract(archive, produced);
    EXPECT_EQ(ReadFile(Target() / "d/f"), content);
    fs::remove_all(Target() / "d");
    EXPECT_THROW(Extract(archive, produced - 1), UntrustedByteLimitExceeded);
    // Far below the size: the limit stops the content, and the cut file is removed.
    fs::remove_all(Target() / "d");
    EXPECT_THROW(Extract(archive, produced / 2), UntrustedByteLimitExceeded);
    EXPECT_TRUE(fs::exists(Target() / "d"));
    EXPECT_FALSE(fs::exists(Target() / "d/f"));
    // A plain archive is read without a limit.
    fs::remove_all(Target() / "d");
    Extract(plain, 1);
    EXPECT_EQ(ReadFile(Target() / "d/f"), content);
}

TEST_F(ExtractArchiveTest, ExtractsAFolderArchiveFile) {
    const fs::path site = fs::path(scratch_.Path()) / "site";
    fs::create_directories(site / "lib/deep/er");
    fs::create_directories(site / "empty");
    std::ofstream(site / "index.js") << "console.log(1)";
    std::ofstream(site / "lib/deep/er/data.bin", std::ios::binary) << Content(70000, 4);
    std::ofstream(site / "lib/empty.txt").close();
    const std::int64_t time = 1767261603;
    fs::last_write_time(
        site / "index.js",
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{time}}));
    const fs::path archive = fs::path(scratch_.Path()) / "service-app.zelarchive";
    testing_support::WriteFolderArchive(site.string(), archive.string());
    ExtractArchiveFile(FileLocation(archive.string()), FileLocation(Target().string()));
    EXPECT_EQ(Tree(Target()), Tree(site));
    for (const char* file : {"index.js", "lib/deep/er/data.bin", "lib/empty.txt"})
        EXPECT_EQ(ReadFile(Target() / file), ReadFile(site / file)) << file;
    EXPECT_EQ(LastWriteSeconds(Target() / "index.js"), time - 1);
    EXPECT_THROW(ExtractArchiveFile(FileLocation((fs::path(scratch_.Path()) / "missing").string()),
                                    FileLocation(Target().string())),
                 FileNotFoundError);
}

} // namespace

namespace {

// Links a local user planted in the target before the extraction: no entry writes through one.
// A link, a hard link or a link to nothing at an entry's own place is replaced; a folder link on
// an entry's way is refused, unless a folder entry replaced it first.
struct PlantedLink {
    const char* what;
    std::function<void(const fs::path& target, const fs::path& outside)> plant;
    std::function<void(ArchiveWriter&)> records;
    bool refused;
    std::set<std::string> tree; // what the target holds afterwards, when not refused
};

void PrintTo(const PlantedLink& link, std::ostream* out) {
    *out << link.what;
}

class PlantedLinks : public ExtractArchiveTest, public testing::WithParamInterface<PlantedLink> {
protected:
    testing_support::TemporaryDirectory outside_;
};

// Every path below a folder with its content (or its link text), to see that nothing changed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        found[relative] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry).string()
                          : entry.is_regular_file() ? ReadFile(entry.path())
                                                    : "folder";
    }
    return found;
}

TEST_P(PlantedLinks, NeverCarryAnEntryOutsideTheTarget) {
    const PlantedLink& c = GetParam();
    const fs::path outside = outside_.Path();
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "folder/kept") << "outside";
    std::ofstream(outside / "file") << "outside";
    c.plant(Target(), outside);
    const auto before = Snapshot(outside);
    const std::string archive = BuildArchive(ArchiveEnvelope::Plain, [&](ArchiveWriter& w) {
        c.records(w);
        w.End();
    });
    if (c.refused) {
        try {
            Extract(archive);
            ADD_FAILURE() << "extracted";
        } catch (const FileIOError& error) {
            EXPECT_EQ(error.Code(), static_cast<std::int32_t>(win32::ERROR_STOPPED_ON_SYMLINK));
        }
    } else {
        Extract(archive);
        for (const auto& path : c.tree) {
            if (path.back() != '/') {
                EXPECT_FALSE(fs::is_symlink(Target() / path)) << path;
                EXPECT_EQ(fs::hard_link_count(Target() / path), 1u) << path;
                EXPECT_EQ(ReadFile(Target() / path), "payload") << path;
            }
        }
    }
    if (!c.refused) {
        EXPECT_EQ(Tree(Target()), c.tree);
    }
    EXPECT_EQ(Snapshot(outside), before);
}

void LinkTo(const fs::path& target, const char* name, const fs::path& to) {
    fs::create_symlink(to, target / name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedLinks,
    testing::Values(
        PlantedLink{"a file under a folder link",
                    [](auto& target, auto& outside) { LinkTo(target, "dir", outside / "folder"); },
                    [](ArchiveWriter& w) { w.File("dir/kept", "payload"); },
                    true,
                    {}},
        PlantedLink{"a folder entry replaces a folder link",
                    [](auto& target, auto& outside) { LinkTo(target, "dir", outside / "folder"); },
                    [](ArchiveWriter& w) {
                        w.Directory("dir");
                        w.File("dir/kept", "payload");
                    },
                    false,
                    {"dir/", "dir/kept"}},
        PlantedLink{"a folder link deeper on the way",
                    [](auto& target, auto& outside) {
                        fs::create_directory(target / "a");
                        LinkTo(target, "a/b", outside / "folder");
                    },
                    [](ArchiveWriter& w) { w.Directory("a/b/c"); },
                    true,
                    {}},
        PlantedLink{"a link to a file",
                    [](auto& target, auto& outside) { LinkTo(target, "f", outside / "file"); },
                    [](ArchiveWriter& w) { w.File("f", "payload"); },
                    false,
                    {"f"}},
        PlantedLink{"a hard link of a file",
                    [](auto& target, auto& outside) {
                        fs::create_hard_link(outside / "file", target / "h");
                    },
                    [](ArchiveWriter& w) { w.File("h", "payload"); },
                    false,
                    {"h"}},
        PlantedLink{"a link to nothing",
                    [](auto& target, auto& outside) { LinkTo(target, "d", outside / "made"); },
                    [](ArchiveWriter& w) { w.File("d", "payload"); },
                    false,
                    {"d"}}));

// Extracted into its own folder, an archive holding an entry of its own name is read to the end
// without that entry replacing it.
TEST_F(ExtractArchiveTest, AnArchiveIsNeverReplacedByItsOwnEntry) {
    const fs::path archive = Target() / "app.zelarchive";
    std::ofstream(archive, std::ios::binary)
        << BuildArchive(ArchiveEnvelope::Compressed, [](ArchiveWriter& w) {
               w.File("app.zelarchive", "evil");
               w.End();
           });
    const std::string before = ReadFile(archive);
    try {
        ExtractArchiveFile(FileLocation(archive.string()), FileLocation(Target().string()));
        ADD_FAILURE() << "extracted over the archive";
    } catch (const FileIOError& error) {
        EXPECT_EQ(error.Code(), static_cast<std::int32_t>(win32::ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(ReadFile(archive), before);
}

// The line that says entries were passed over on a mount point names it in the one form that
// reads back to it, on one line: a name of the archive holding U+2028, which ends a line for a
// reader that knows Unicode, and U+202E, which shows the rest of it backwards, below a target
// whose name holds '"'.
TEST_F(ExtractArchiveTest, TheSkippedLineNamesItsMountPointOnOneLine) {
    const std::string name = "a\xE2\x80\xA8"
                             "b\xE2\x80\xAE"
                             "c";
    const fs::path target = fs::path(scratch_.Path()) / "out \"q\"";
    const std::string archive = BuildArchive(ArchiveEnvelope::Plain, [&](ArchiveWriter& w) {
        w.Directory(name);
        w.File(name + "/inner", "shipped");
        w.File("plain", "shipped");
        w.End();
    });
    testing_support::RecordedLog log({"critical"});
    // The target is opened, then the folder of that name is reached twice: a mount point there.
    win32::RunBeforeNextCall("OpenFolderBelowW",
                             [] { win32::FailNextCall("OpenFolderBelowW", win32::ERROR_BUSY, 2); });
    ConstDataReader source{TextRange(archive)};
    ExtractArchive(source, FileLocation(target.string()), 0);
    win32::ClearInjectedFailures();
    EXPECT_EQ(ReadFile(target / "plain"), "shipped");
    const std::string spelt = scratch_ / "out %22q%22\\a%E2%80%A8b%E2%80%AEc";
    const std::vector<std::string> lines = log.NewLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string opening =
        "critical: Skipped 2 entries of the archive on or below the mount point ";
    EXPECT_EQ(lines[0], opening + spelt);
    EXPECT_TRUE(testing_support::IsOneLine(lines[0])) << lines[0];
    EXPECT_EQ(testing_support::PathNamedBy(lines[0].substr(opening.size())),
              (target / name).string());
}

// Volumes an administrator mounted in the application's folder, as container volumes are: what
// is mounted there wins. No entry on or below a mount point is written, a folder's or a file's,
// read-only or not, the rest of the archive is, and each mount point gets one line with the
// count of entries passed over. The target itself may be a volume: it is the folder asked for.
TEST_F(ExtractArchiveTest, NothingIsWrittenOnOrBelowAMountPoint) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    using testing_support::ScopedMount;
    testing_support::TemporaryDirectory data, cache, config;
    fs::create_directories(data / "db");
    std::ofstream(data / "db/records") << "[precious]";
    std::ofstream(cache / "kept") << "cached";
    std::ofstream(config / "config.json") << "mounted";
    const ScopedMount target("", Target());
    for (const char* folder : {"data", "cache", "a/b"})
        fs::create_directories(Target() / folder);
    std::ofstream(Target() / "config.json") << "underneath";
    const ScopedMount dataVolume(data.Path(), Target() / "data");
    const ScopedMount cacheVolume(cache.Path(), Target() / "cache", ScopedMount::Access::ReadOnly);
    const ScopedMount configFile(config / "config.json", Target() / "config.json");
    const ScopedMount deeper("", Target() / "a/b");
    const auto before = std::make_tuple(Snapshot(data.Path()), Snapshot(cache.Path()),
                                        Snapshot(config.Path()), Snapshot(Target() / "a/b"));
    for (const ArchiveEnvelope envelope : {ArchiveEnvelope::Plain, ArchiveEnvelope::Compressed}) {
        SCOPED_TRACE(envelope == ArchiveEnvelope::Plain ? "plain" : "compressed");
        testing_support::RecordedLog log({"critical"});
        Extract(BuildArchive(envelope, [](ArchiveWriter& w) {
            w.Directory("data");
            w.Directory("data/db");
            w.File("data/db/records", "[shipped]");
            w.File("data/new", "shipped");
            w.File("lib-before", "shipped");
            w.Directory("cache/sub");
            w.File("cache/kept", "shipped");
            w.File("config.json", "shipped");
            w.Directory("a");
            w.File("a/other", "shipped");
            w.File("a/b/c", std::string(70000, 'c')); // more than one read of content
            w.Directory("lib");
            w.File("lib/index.js", "shipped");
            w.End();
        }));
        EXPECT_EQ(std::make_tuple(Snapshot(data.Path()), Snapshot(cache.Path()),
                                  Snapshot(config.Path()), Snapshot(Target() / "a/b")),
                  before);
        for (const char* written : {"lib-before", "a/other", "lib/index.js"})
            EXPECT_EQ(ReadFile(Target() / written), "shipped") << written;
        const std::string spelt = Target().string();
        EXPECT_EQ(log.NewLines(),
                  (std::vector<std::string>{
                      "critical: Skipped 4 entries of the archive on or below the mount point " +
                          spelt + "\\data",
                      "critical: Skipped 2 entries of the archive on or below the mount point " +
                          spelt + "\\cache",
                      "critical: Skipped 1 entry of the archive on or below the mount point " +
                          spelt + "\\config.json",
                      "critical: Skipped 1 entry of the archive on or below the mount point " +
                          spelt + "\\a\\b"}));
    }
}

// A mount point of the other kind than the archive's entry there: the next version ships a file
// where a folder volume is mounted, or a folder (with its contents) where a file is bound, or a
// device such as /dev/null, also deeper down, on an entry's way, before or after the entries below
// it, on a read-only volume or a writable one. Each such entry is passed over like any other on a
// mount point, under the same line, and the rest of the archive is written around it.
enum class Mounted { Folder, File, Device };

struct OtherKindMount {
    const char* what;
    const char* at; // below the target
    Mounted mounted;
    testing_support::ScopedMount::Access access;
    std::function<void(ArchiveWriter&)> records;
    std::size_t skipped;
    std::vector<std::string> written; // besides the first and the last file of the archive
};

void PrintTo(const OtherKindMount& mount, std::ostream* out) {
    *out << mount.what;
}

class OtherKindMounts : public ExtractArchiveTest,
                        public testing::WithParamInterface<OtherKindMount> {};

TEST_P(OtherKindMounts, AreKeptAndTheRestOfTheArchiveIsWritten) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    const OtherKindMount& c = GetParam();
    testing_support::TemporaryDirectory volume;
    const fs::path at = Target() / c.at;
    fs::create_directories(at.parent_path());
    std::string source = volume.Path();
    if (c.mounted == Mounted::Folder) {
        fs::create_directories(volume / "db");
        std::ofstream(volume / "db/records") << "[precious]";
        fs::create_directory(at);
    } else {
        source = c.mounted == Mounted::File ? volume.Put("bound", "mounted") : "/dev/null";
        std::ofstream(at) << "underneath";
    }
    const testing_support::ScopedMount mount(source, at.string(), c.access);
    const auto before = Snapshot(volume.Path());
    std::string spelt = at.string();
    std::replace(spelt.begin() + static_cast<std::ptrdiff_t>(Target().string().size()), spelt.end(),
                 '/', '\\');
    for (const ArchiveEnvelope envelope : {ArchiveEnvelope::Plain, ArchiveEnvelope::Compressed}) {
        SCOPED_TRACE(envelope == ArchiveEnvelope::Plain ? "plain" : "compressed");
        testing_support::RecordedLog log({"critical"});
        Extract(BuildArchive(envelope, [&](ArchiveWriter& w) {
            w.File("before.js", "shipped");
            c.records(w);
            w.File("index.js", "shipped");
            w.End();
        }));
        EXPECT_EQ(Snapshot(volume.Path()), before);
        // Still mounted there, and seen through the mount point as before.
        if (c.mounted == Mounted::Device)
            EXPECT_TRUE(fs::is_character_file(at));
        else
            EXPECT_EQ(ReadFile(c.mounted == Mounted::File ? at : at / "db/records"),
                      c.mounted == Mounted::File ? "mounted" : "[precious]");
        for (const std::string& written : {S("before.js"), S("index.js")})
            EXPECT_EQ(ReadFile(Target() / written), "shipped") << written;
        for (const std::string& written : c.written)
            EXPECT_EQ(ReadFile(Target() / written), "shipped") << written;
        EXPECT_EQ(log.NewLines(),
                  std::vector<std::string>{"critical: Skipped " + std::to_string(c.skipped) +
                                           (c.skipped == 1 ? " entry" : " entries") +
                                           " of the archive on or below the mount point " + spelt});
    }
}

constexpr auto kWritable = testing_support::ScopedMount::Access::ReadWrite;
constexpr auto kReadOnly = testing_support::ScopedMount::Access::ReadOnly;

INSTANTIATE_TEST_SUITE_P(
    Table, OtherKindMounts,
    testing::Values(OtherKindMount{"a file on a folder volume",
                                   "data",
                                   Mounted::Folder,
                                   kWritable,
                                   [](ArchiveWriter& w) { w.File("data", "shipped"); },
                                   1,
                                   {}},
                    OtherKindMount{"a file on a read-only folder volume",
                                   "data",
                                   Mounted::Folder,
                                   kReadOnly,
                                   [](ArchiveWriter& w) { w.File("data", "shipped"); },
                                   1,
                                   {}},
                    OtherKindMount{"a file on a folder volume, between entries below it",
                                   "data",
                                   Mounted::Folder,
                                   kWritable,
                                   [](ArchiveWriter& w) {
                                       w.Directory("data/db");
                                       w.File("data/db/records", "[shipped]");
                                       w.File("data",
                                              std::string(70000, 'd')); // more than one read
                                       w.File("data/new", "shipped");
                                   },
                                   4,
                                   {}},
                    OtherKindMount{"a file on a folder volume deeper down",
                                   "a/data",
                                   Mounted::Folder,
                                   kReadOnly,
                                   [](ArchiveWriter& w) {
                                       w.Directory("a");
                                       w.File("a/data", "shipped");
                                       w.File("a/next", "shipped");
                                   },
                                   1,
                                   {"a/next"}},
                    OtherKindMount{"a folder with its contents on a bound file",
                                   "config.json",
                                   Mounted::File,
                                   kWritable,
                                   [](ArchiveWriter& w) {
                                       w.Directory("config.json");
                                       w.File("config.json/a.txt", "shipped");
                                       w.Directory("config.json/sub");
                                       w.File("config.json/sub/b.txt", std::string(70000, 'b'));
                                   },
                                   4,
                                   {}},
                    OtherKindMount{"a folder's contents before it on a read-only bound file",
                                   "config.json",
                                   Mounted::File,
                                   kReadOnly,
                                   [](ArchiveWriter& w) {
                                       w.Directory("config.json/sub");
                                       w.File("config.json/sub/b.txt", "shipped");
                                       w.Directory("config.json");
                                       w.File("config.json/a.txt", "shipped");
                                   },
                                   4,
                                   {}},
                    OtherKindMount{"a file whose folder is a bound file",
                                   "lib/config.json",
                                   Mounted::File,
                                   kWritable,
                                   [](ArchiveWriter& w) {
                                       w.Directory("lib");
                                       w.File("lib/config.json/x.js", "shipped");
                                       w.File("lib/module.js", "shipped");
                                   },
                                   1,
                                   {"lib/module.js"}},
                    OtherKindMount{"a bound file on the way of folders below it",
                                   "a/cfg",
                                   Mounted::File,
                                   kReadOnly,
                                   [](ArchiveWriter& w) {
                                       w.Directory("a/cfg/x/y");
                                       w.File("a/cfg/x/y/z.txt", "shipped");
                                       w.Directory("a/other");
                                       w.File("a/other/z.txt", "shipped");
                                   },
                                   2,
                                   {"a/other/z.txt"}},
                    OtherKindMount{"a file and a folder on a device bound there",
                                   "lib/null",
                                   Mounted::Device,
                                   kWritable,
                                   [](ArchiveWriter& w) {
                                       w.Directory("lib");
                                       w.File("lib/null", "shipped");
                                       w.Directory("lib/null/sub");
                                       w.File("lib/null/sub/x.js", "shipped");
                                       w.File("lib/module.js", "shipped");
                                   },
                                   3,
                                   {"lib/module.js"}}));

// Outside a mount point an entry of the other kind than what the target holds still ends the
// extraction: a folder is no file to replace, and a file is no folder to fill. What came before
// is written, what the target held stays, and nothing after it is written.
struct KindClash {
    const char* what;
    bool plantFolder; // a folder "x" with a file in it, else a file "x"
    std::function<void(ArchiveWriter&)> records;
    std::function<void(const std::function<void()>&)> expectError;
};

void PrintTo(const KindClash& clash, std::ostream* out) {
    *out << clash.what;
}

template <typename Error>
std::function<void(const std::function<void()>&)> ThrowsWithCode(std::int32_t code) {
    return [code](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "extracted";
        } catch (const Error& error) {
            EXPECT_EQ(error.Code(), code);
        }
    };
}

class KindClashes : public ExtractArchiveTest, public testing::WithParamInterface<KindClash> {};

TEST_P(KindClashes, EndTheExtraction) {
    const KindClash& c = GetParam();
    if (c.plantFolder) {
        fs::create_directory(Target() / "x");
        std::ofstream(Target() / "x/kept") << "held";
    } else {
        std::ofstream(Target() / "x") << "held";
    }
    const auto before = Snapshot(Target());
    c.expectError([&] {
        Extract(BuildArchive(ArchiveEnvelope::Plain, [&](ArchiveWriter& w) {
            w.File("before.js", "shipped");
            c.records(w);
            w.File("index.js", "shipped");
            w.End();
        }));
    });
    auto expected = before;
    expected["before.js"] = "shipped";
    EXPECT_EQ(Snapshot(Target()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KindClashes,
    testing::Values(
        KindClash{"a file on a folder", true, [](ArchiveWriter& w) { w.File("x", "shipped"); },
                  ThrowsWithCode<FilePermissionError>(
                      static_cast<std::int32_t>(win32::ERROR_ACCESS_DENIED))},
        KindClash{"a folder on a file", false, [](ArchiveWriter& w) { w.Directory("x"); },
                  ThrowsWithCode<FileFoundError>(0)},
        KindClash{"a folder below a file", false, [](ArchiveWriter& w) { w.Directory("x/y"); },
                  ThrowsWithCode<FileFoundError>(0)},
        KindClash{"a file below a file", false, [](ArchiveWriter& w) { w.File("x/y", "shipped"); },
                  ThrowsWithCode<DirectoryNotFoundError>(
                      static_cast<std::int32_t>(win32::ERROR_DIRECTORY))}));

} // namespace
