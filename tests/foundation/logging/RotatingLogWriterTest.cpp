#include "foundation/logging/RotatingLogWriter.h"

#include "foundation/files/FileIOError.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/logging/LoggingScope.h"
#include "foundation/logging/RequirementFailure.h"
#include "support/RecordingLogWriter.h"
#include "support/ScopedMount.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::RecordingLogWriter;
using testing_support::TemporaryDirectory;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

LogTexts TextsOf(std::initializer_list<const char*> texts) {
    LogTexts result;
    for (const char* text : texts)
        result.emplace_back(text);
    return result;
}

// The log file "app.log" of a temporary directory with its backups.
struct LogFiles {
    TemporaryDirectory directory;
    std::string path = directory / "app.log";
    FileLocation location{TextRange(path)};

    std::string Backup(unsigned n) const { return path + "." + std::to_string(n); }
    // Backup number -> content, for every backup there is.
    std::map<unsigned, std::string> Backups() const {
        std::map<unsigned, std::string> found;
        for (unsigned n = 0; n < 20; ++n) {
            if (fs::exists(Backup(n)))
                found[n] = ReadFile(Backup(n));
        }
        return found;
    }
    std::size_t FileCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(directory.Path()), fs::directory_iterator()));
    }
};

TEST(RotatingLogWriter, RotatesOnlyAFileLargerThanItsLimitBeforeAppending) {
    const std::string big(101, 'F');
    std::map<unsigned, std::string> allTen;
    std::map<unsigned, std::string> allTenMoved{{0, big}};
    for (unsigned n = 0; n < 10; ++n) {
        allTen[n] = "b" + std::to_string(n);
        if (n < 9)
            allTenMoved[n + 1] = allTen[n];
    }
    struct Case {
        const char* name;
        std::uint64_t limit;
        bool fileExists;
        std::string content;
        std::map<unsigned, std::string> backups;
        std::string expectedFile;
        std::map<unsigned, std::string> expectedBackups;
    } cases[] = {
        {"no limit", 0, true, big, {}, big + "batch", {}},
        {"size equal to the limit", 101, true, big, {}, big + "batch", {}},
        {"one byte over the limit", 100, true, big, {}, "batch", {{0, big}}},
        {"missing file", 100, false, "", {}, "batch", {}},
        {"gaps in the backups",
         100,
         true,
         big,
         {{0, "b0"}, {3, "b3"}},
         "batch",
         {{0, big}, {1, "b0"}, {4, "b3"}}},
        {"only the oldest backup", 100, true, big, {{9, "b9"}}, "batch", {{0, big}}},
        {"all ten backups", 100, true, big, allTen, "batch", allTenMoved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogFiles files;
        if (c.fileExists)
            WriteFile(files.path, c.content);
        for (const auto& [n, content] : c.backups)
            WriteFile(files.Backup(n), content);
        AppendToRotatingFile(files.location, c.limit, TextsOf({"bat", "ch"}));
        EXPECT_EQ(ReadFile(files.path), c.expectedFile);
        EXPECT_EQ(files.Backups(), c.expectedBackups);
        EXPECT_LE(files.FileCount(), 11u);
    }
}

TEST(RotatingLogWriter, BackupsAreNumberedBesideTheFile) {
    EXPECT_EQ(RotatedLogLocation(FileLocation("/var/log/zel/app.log"), 7).Text().View(),
              "/var/log/zel\\app.log.7");
    // A name that leaves no room for the number is refused rather than cut to nothing, which
    // would name the directory itself.
    FileLocation longName("/var/log/" + std::string(255, 'n'));
    EXPECT_THROW(RotatedLogLocation(longName, 0), IllegalFileName);
}

TEST(RotatingLogWriter, FailedRotationKeepsTheBatchAndIsTriedAgainNextTime) {
    const std::string big(11, 'F');
    struct Case {
        const char* name;
        std::map<unsigned, std::string> backups; // with none, the file's own move fails
    } cases[] = {{"moving a backup fails", {{0, "b0"}}}, {"moving the file fails", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogFiles files;
        WriteFile(files.path, big);
        for (const auto& [n, content] : c.backups)
            WriteFile(files.Backup(n), content);
        win32::FailNextCall("MoveFileInFolderW", win32::ERROR_SHARING_VIOLATION);
        AppendToRotatingFile(files.location, 10, TextsOf({"one"}));
        win32::ClearInjectedFailures();
        EXPECT_EQ(ReadFile(files.path), big + "one");
        EXPECT_EQ(files.Backups(), c.backups);

        AppendToRotatingFile(files.location, 10, TextsOf({"two"}));
        EXPECT_EQ(ReadFile(files.path), "two");
        std::map<unsigned, std::string> expected{{0, big + "one"}};
        for (const auto& [n, content] : c.backups)
            expected[n + 1] = content;
        EXPECT_EQ(files.Backups(), expected);
    }
}

// A rotation that keeps failing (an append-only file, a file system mounted on it) leaves the file
// growing beyond its limit: the writer says so once, with the failure, and rotates again as soon
// as it can.
TEST(RotatingLogWriter, ARotationThatKeepsFailingIsToldOnce) {
    LogFiles files;
    RotatingLogWriter writer(files.location, 10, RotatingLogWriter::MessageMode, 1);
    std::vector<LogFileNotice> notices;
    writer.SetNotice([&](const LogFileNotice& notice) {
        notices.push_back(notice);
        return std::string("not rotated");
    });
    writer.Write(TextsOf({"0123456789AB"}));
    win32::FailNextCall("MoveFileInFolderW", win32::ERROR_ACCESS_DENIED, 3);
    for (const char* text : {"one", "two", "three"})
        writer.Write(TextsOf({text}));
    win32::ClearInjectedFailures();
    EXPECT_EQ(ReadFile(files.path), "0123456789ABone"
                                    "not rotated\r\n"
                                    "twothree");
    EXPECT_TRUE(files.Backups().empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, LogFileNotice::Kind::RotationFailed);
    EXPECT_EQ(notices[0].file.ToString(), files.location.ToString());
    EXPECT_NE(notices[0].failure.find("Access is denied."), std::string::npos)
        << notices[0].failure;

    writer.Write(TextsOf({"four"}));
    EXPECT_EQ(ReadFile(files.path), "four");
    EXPECT_EQ(files.Backups(), (std::map<unsigned, std::string>{{0, "0123456789ABone"
                                                                    "not rotated\r\n"
                                                                    "twothree"}}));
    EXPECT_EQ(notices.size(), 1u);
}

TEST(RotatingLogWriter, AFailedOpenOrWriteIsReportedAndCostsOnlyThatBatch) {
    struct Case {
        const char* call;
        win32::DWORD code;
    } cases[] = {{"OpenEntryWithoutLinksW", win32::ERROR_ACCESS_DENIED},
                 {"OpenFileInFolderW", win32::ERROR_SHARING_VIOLATION},
                 {"WriteFile", win32::ERROR_DISK_FULL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        LogFiles files;
        WriteFile(files.path, "kept ");
        win32::FailNextCall(c.call, c.code);
        try {
            AppendToRotatingFile(files.location, 0, TextsOf({"lost"}));
            ADD_FAILURE() << "the failure was swallowed";
        } catch (const FileIOError& error) {
            EXPECT_EQ(error.Code(), static_cast<std::int32_t>(c.code));
        }
        win32::ClearInjectedFailures();
        AppendToRotatingFile(files.location, 0, TextsOf({"next"}));
        EXPECT_EQ(ReadFile(files.path), "kept next");
    }
}

TEST(RotatingLogWriter, CreatesItsDirectoryAndTheFileAgainWhenItIsGone) {
    TemporaryDirectory directory;
    std::string path = directory / "a/b/c/service-wrapper.log";
    RotatingLogWriter writer(FileLocation(TextRange(path)), 0, RotatingLogWriter::MessageMode, 1);
    EXPECT_TRUE(fs::is_directory(directory / "a/b/c"));
    writer.Write(TextsOf({"first"}));
    fs::remove(path);
    writer.Write(TextsOf({"second ", "batch"}));
    EXPECT_EQ(ReadFile(path), "second batch");
}

TEST(RotatingLogWriter, LargeBatchesArriveWholeAndInOrder) {
    LogFiles files;
    std::string expected = "start ";
    WriteFile(files.path, expected);
    LogTexts texts;
    for (auto [unit, length] : {std::pair{'a', 40000},
                                {'b', 40000},
                                {'c', 100000},
                                {'d', 1},
                                {'e', 65536},
                                {'f', 65535},
                                {'g', 3}}) {
        std::string text(static_cast<std::size_t>(length), unit);
        texts.emplace_back(TextRange(text));
        expected += text;
    }
    AppendToRotatingFile(files.location, 0, texts);
    EXPECT_TRUE(ReadFile(files.path) == expected);
}

// A console run beside the service: two processes appending to one log. A batch whose turn
// meets the other's is refused with a sharing violation, as on Windows; no line of either is ever
// torn or written over.
TEST(RotatingLogWriter, TwoProcessesAppendingNeverTearOrOverwriteALine) {
    LogFiles files;
    constexpr int batches = 200;
    constexpr int linesPerBatch = 15;
    auto line = [](int process, int batch, int number) {
        return "process " + std::to_string(process) + " batch " + std::to_string(batch) + " line " +
               std::to_string(number) + " " + std::string(40, 'x') + "\r\n";
    };
    int counts[2];
    ASSERT_EQ(::pipe(counts), 0);
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        pid_t child = ::fork();
        if (child == 0) {
            std::int32_t written[2] = {process, 0};
            for (int batch = 0; batch < batches; ++batch) {
                LogTexts texts;
                for (int number = 0; number < linesPerBatch; ++number)
                    texts.emplace_back(TextRange(line(process, batch, number)));
                try {
                    AppendToRotatingFile(files.location, 0, texts);
                    ++written[1];
                } catch (const FileIOError& error) {
                    if (error.Code() != win32::ERROR_SHARING_VIOLATION)
                        ::_exit(1);
                }
            }
            ::_exit(::write(counts[1], written, sizeof written) == sizeof written ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(counts[1]);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::int32_t batchesWritten[2] = {0, 0};
    for (int process = 0; process < 2; ++process) {
        std::int32_t report[2];
        ASSERT_EQ(::read(counts[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
        batchesWritten[report[0]] = report[1];
    }
    ::close(counts[0]);
    EXPECT_GT(batchesWritten[0], 0);
    EXPECT_GT(batchesWritten[1], 0);

    // Every line whole, none twice, and every line of every batch that was written.
    std::set<std::string> seen;
    std::istringstream content(ReadFile(files.path));
    std::size_t lines = 0;
    for (std::string text; std::getline(content, text, '\n');) {
        int process = -1, batch = -1, number = -1;
        ASSERT_EQ(
            std::sscanf(text.c_str(), "process %d batch %d line %d", &process, &batch, &number), 3)
            << text;
        ASSERT_EQ(text + "\n", line(process, batch, number)) << "torn";
        ASSERT_TRUE(seen.insert(text).second) << "twice: " << text;
        ++lines;
    }
    EXPECT_EQ(lines,
              static_cast<std::size_t>((batchesWritten[0] + batchesWritten[1]) * linesPerBatch));
}

// Everything below a folder as (relative name -> content), links as "-> target", folders as
// "/"; links are not followed.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            found[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            found[name] = "/";
        else
            found[name] = ReadFile(entry.path().string());
    }
    return found;
}

// Another local user who may write the log's folder plants links there, before the start or
// between two batches: the writer writes, creates, moves and removes nothing outside the folder.
// A link at the log's name gives way to a file of the log's own.
TEST(RotatingLogWriter, NeverActsThroughALinkPlantedInItsFolder) {
    enum class Plant { Link, HardLink };
    const std::string big(101, 'F');
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::string content; // of the log before the batch; empty: no log
        const char* planted; // the name in the log's folder
        Plant kind;
        const char* target; // below the outside folder
        bool betweenBatches;
        std::string backup0; // expected; empty: none
    } cases[] = {
        {"link to an outside file", 0, "", "app.log", Plant::Link, "file", false, ""},
        {"link to nothing", 0, "", "app.log", Plant::Link, "made", false, ""},
        {"hard link of an outside file", 0, "", "app.log", Plant::HardLink, "file", false, ""},
        {"link swapped in between two batches", 0, "", "app.log", Plant::Link, "file", true, ""},
        {"link to nothing swapped in between two batches", 0, "", "app.log", Plant::Link, "made",
         true, ""},
        {"link to a file over the limit", 100, "", "app.log", Plant::Link, "large", false, ""},
        {"link at the newest backup when the log rotates", 100, big, "app.log.0", Plant::Link,
         "file", false, big},
        {"link to nothing at the newest backup", 100, big, "app.log.0", Plant::Link, "made", false,
         big},
        {"link at the oldest backup", 100, big, "app.log.9", Plant::Link, "file", false, big},
        {"hard link at the newest backup", 100, big, "app.log.0", Plant::HardLink, "file", false,
         big},
        {"hard link at the oldest backup", 100, big, "app.log.9", Plant::HardLink, "file", false,
         big},
        {"link to a folder at the oldest backup", 100, big, "app.log.9", Plant::Link, "folder",
         false, big},
        {"link to nothing at a middle backup", 100, big, "app.log.3", Plant::Link, "made", false,
         big},
        {"link swapped in before a rotating batch", 100, std::string(96, 'F'), "app.log.0",
         Plant::Link, "file", true, std::string(96, 'F') + "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory outside;
        WriteFile(outside / "file", "outside");
        WriteFile(outside / "large", std::string(200, 'L'));
        fs::create_directory(outside / "folder");
        WriteFile(outside / "folder/inner", "inner");
        const auto before = Snapshot(outside.Path());

        LogFiles files;
        if (!c.content.empty())
            WriteFile(files.path, c.content);
        const std::string planted = files.directory / c.planted;
        auto plant = [&] {
            fs::remove(planted);
            if (c.kind == Plant::Link)
                fs::create_symlink(outside / c.target, planted);
            else
                fs::create_hard_link(outside / c.target, planted);
        };
        if (c.betweenBatches)
            AppendToRotatingFile(files.location, c.limit, TextsOf({"first"}));
        plant();
        AppendToRotatingFile(files.location, c.limit, TextsOf({"batch"}));

        EXPECT_EQ(Snapshot(outside.Path()), before);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(files.path)));
        EXPECT_EQ(fs::hard_link_count(files.path), 1u);
        EXPECT_EQ(ReadFile(files.path), "batch");
        if (c.backup0.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(files.Backup(0))));
        } else {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(files.Backup(0))));
            EXPECT_EQ(ReadFile(files.Backup(0)), c.backup0);
        }
    }
}

// The log's folder, or a folder on its way, swapped for a link to a folder that holds a file of
// the log's name after the writer was made: the batch fails, and neither the file there nor its
// name is touched, not even by a rotation. Once the folder is back, the writer goes on, on a line
// of its own after the lost batch.
TEST(RotatingLogWriter, AFolderSwappedForALinkLaterLeadsNothingElsewhere) {
    for (const char* swapped : {"logs", "logs/inner"}) {
        SCOPED_TRACE(swapped);
        TemporaryDirectory dir;
        fs::create_directories(dir / "logs/inner");
        fs::create_directories(dir / "outside/inner");
        for (const char* file : {"outside/inner/app.log", "outside/app.log"})
            WriteFile(dir / file, std::string(200, 'O'));
        const auto before = Snapshot(dir / "outside");
        RotatingLogWriter writer(FileLocation(TextRange(dir / "logs/inner/app.log")), 100,
                                 RotatingLogWriter::MessageMode, 1);
        writer.Write(TextsOf({"first"}));
        const std::string swappedPath = dir / swapped;
        fs::rename(swappedPath, swappedPath + "-away");
        fs::create_directory_symlink(
            dir / (std::string("outside") + (swappedPath.ends_with("inner") ? "/inner" : "")),
            swappedPath);
        EXPECT_THROW(writer.Write(TextsOf({"lost"})), FileIOError);
        EXPECT_EQ(Snapshot(dir / "outside"), before);
        fs::remove(swappedPath);
        fs::rename(swappedPath + "-away", swappedPath);
        writer.Write(TextsOf({" next"}));
        EXPECT_EQ(ReadFile(dir / "logs/inner/app.log"), "first\r\n next");
    }
}

// A log on a volume of its own, or below one, is written as any other: volumes mounted on the way
// are crossed, links are not.
TEST(RotatingLogWriter, WritesOnAndBelowAMountedVolume) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    TemporaryDirectory dir;
    fs::create_directories(dir / "volume");
    const testing_support::ScopedMount volume("", dir / "volume");
    fs::create_directories(dir / "volume/logs");
    for (const std::string& path : {dir / "volume/app.log", dir / "volume/logs/app.log"}) {
        RotatingLogWriter writer(FileLocation(TextRange(path)), 10, RotatingLogWriter::MessageMode,
                                 1);
        writer.Write(TextsOf({"first batch"}));
        writer.Write(TextsOf({"second"}));
        EXPECT_EQ(ReadFile(path), "second") << path;
        EXPECT_EQ(ReadFile(path + ".0"), "first batch") << path;
    }
}

// Another program appending to the log beside the writer (`echo >>`): every line of both arrives
// whole, also when the writer rotates the file meanwhile.
TEST(RotatingLogWriter, AnotherProgramAppendingBesideItLosesNoLineAndTearsNone) {
    constexpr int otherLines = 2000;
    constexpr int batches = 200;
    constexpr int linesPerBatch = 10;
    auto otherLine = [](int n) { return "other " + std::to_string(n) + std::string(30, 'o'); };
    auto ownLine = [](int batch, int n) {
        return "own " + std::to_string(batch) + " " + std::to_string(n) + std::string(30, 'w');
    };
    for (std::uint64_t limit : {0, 40000}) {
        SCOPED_TRACE(limit);
        LogFiles files;
        std::atomic<bool> started{false};
        std::thread other([&] {
            started = true;
            for (int n = 0; n < otherLines; ++n) {
                const std::string line = otherLine(n) + "\r\n";
                int fd =
                    ::open(files.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
                ::close(fd);
            }
        });
        while (!started)
            std::this_thread::yield();
        for (int batch = 0; batch < batches; ++batch) {
            LogTexts texts;
            for (int n = 0; n < linesPerBatch; ++n)
                texts.emplace_back(TextRange(ownLine(batch, n) + "\r\n"));
            AppendToRotatingFile(files.location, limit, texts);
        }
        other.join();

        std::multiset<std::string> expected;
        for (int n = 0; n < otherLines; ++n)
            expected.insert(otherLine(n));
        for (int batch = 0; batch < batches; ++batch) {
            for (int n = 0; n < linesPerBatch; ++n)
                expected.insert(ownLine(batch, n));
        }
        std::string content;
        for (const auto& [n, backup] : files.Backups())
            content += backup;
        content += ReadFile(files.path);
        std::multiset<std::string> found;
        std::istringstream lines(content);
        for (std::string line; std::getline(lines, line, '\n');) {
            EXPECT_TRUE(!line.empty() && line.back() == '\r') << "torn: " << line;
            found.insert(line.substr(0, line.size() - 1));
        }
        EXPECT_TRUE(found == expected)
            << "lines found " << found.size() << " of " << expected.size();
        if (limit != 0) {
            EXPECT_GE(files.Backups().size(), 2u) << "rotated by size";
            EXPECT_LT(files.Backups().size(), 10u) << "no line was rotated away";
        }
    }
}

TEST(RotatingLogWriter, RefusesAFileWhereItsDirectoryShouldBe) {
    TemporaryDirectory directory;
    WriteFile(directory / "blocked", "");
    EXPECT_THROW(RotatingLogWriter(FileLocation(TextRange(directory / "blocked/app.log")), 0,
                                   RotatingLogWriter::MessageMode, 1),
                 FileFoundError);
}

TEST(RotatingLogWriter, AcceptsOnlyItsOwnCategoriesExactly) {
    LogFiles files;
    RotatingLogWriter writer(files.location, 0, RotatingLogWriter::TimeStampedMode, 0);
    writer.AddCategory("critical");
    writer.AddCategory("debug");
    EXPECT_TRUE(writer.Accepts("critical"));
    EXPECT_TRUE(writer.Accepts("debug"));
    EXPECT_FALSE(writer.Accepts("Critical"));
    EXPECT_FALSE(writer.Accepts("service-app"));
    EXPECT_FALSE(writer.Accepts(""));
}

constexpr std::int64_t december11 = 1796994309LL * 1'000'000; // Fri 11 Dec 2026 13:05:09 UTC

TEST(RotatingLogWriter, FormatsTimeStampedLinesInTheGivenZone) {
    struct Case {
        RotatingLogWriter::Clock clock;
        std::uint32_t noLineEnd;
        const char* message;
        const char* expected;
    } cases[] = {
        {{[] { return december11; }, [] { return ZoneOffset::FromSeconds(3600); }},
         0,
         "hello",
         "Fri, 11 Dec 2026 14:05:09 +0100 -- hello\r\n"},
        {{[] { return december11; }, [] { return ZoneOffset::FromSeconds(0); }},
         0,
         "two\nlines",
         "Fri, 11 Dec 2026 13:05:09 +0000 -- two\r\nlines\r\n"},
        {{[] { return std::int64_t{0}; }, [] { return ZoneOffset::FromSeconds(-5400); }},
         0,
         "",
         "Wed, 31 Dec 1969 22:30:00 -0130 -- \r\n"},
        {{[] { return std::int64_t{0}; }, [] { return ZoneOffset::FromSeconds(0); }},
         1,
         "no end",
         "Thu, 01 Jan 1970 00:00:00 +0000 -- no end"},
    };
    for (const auto& c : cases) {
        LogFiles files;
        RotatingLogWriter writer(files.location, 0, RotatingLogWriter::TimeStampedMode, c.noLineEnd,
                                 c.clock);
        EXPECT_EQ(writer.Format("critical", c.message).View(), c.expected);
    }
}

std::int64_t movingNow = 0;

TEST(RotatingLogWriter, StampFollowsTheClockFromSecondToSecond) {
    LogFiles files;
    RotatingLogWriter writer(files.location, 0, RotatingLogWriter::TimeStampedMode, 0,
                             {[] { return movingNow; }, [] { return ZoneOffset::FromSeconds(0); }});
    std::vector<std::string> lines;
    for (std::int64_t second : {0, 0, 1, 86400}) {
        movingNow = second * 1'000'000;
        lines.emplace_back(writer.Format("debug", "x").View());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Thu, 01 Jan 1970 00:00:00 +0000 -- x\r\n",
                                               "Thu, 01 Jan 1970 00:00:00 +0000 -- x\r\n",
                                               "Thu, 01 Jan 1970 00:00:01 +0000 -- x\r\n",
                                               "Fri, 02 Jan 1970 00:00:00 +0000 -- x\r\n"}));
}

TEST(RotatingLogWriter, MessageModeNormalisesLineEnds) {
    struct Case {
        std::uint32_t noLineEnd;
        const char* message;
        const char* expected;
    } cases[] = {
        {1, "a\nb\r", "a\r\nb\r\n"}, {1, "", ""},     {1, "x\r\n", "x\r\n"},
        {0, "x", "x\r\n"},           {0, "", "\r\n"}, {0, "x\n", "x\r\n\r\n"},
    };
    for (const auto& c : cases) {
        LogFiles files;
        RotatingLogWriter writer(files.location, 0, RotatingLogWriter::MessageMode, c.noLineEnd);
        EXPECT_EQ(writer.Format("service-app", c.message).View(), c.expected) << c.message;
    }
}

TEST(RotatingLogWriter, ApplicationLogKeepsACRLFSplitAcrossPiecesAsOneLineEnd) {
    LoggingScope logging;
    LogFiles files;
    RotatingLogWriter writer(files.location, 0, RotatingLogWriter::MessageMode, 1);
    writer.AddCategory("service-app");
    LogManager::Instance().AddWriter(writer);
    for (const char* piece : {"started\r", "\nlistening", " on 8080\n", "\r", "\n"}) {
        if (IsLogCategoryEnabled("service-app"))
            LogStatement("service-app") << piece;
    }
    LogManager::Instance().RemoveWriter(writer);
    EXPECT_EQ(ReadFile(files.path), "started\r\nlistening on 8080\r\n\r\n");
}

TEST(RotatingLogWriter, UnknownModeFailsAsARequirementThatIsLogged) {
    LoggingScope logging;
    LogFiles files;
    RotatingLogWriter writer(files.location, 0, 2, 0);
    writer.AddCategory("service-app");
    try {
        writer.Format("service-app", "x");
        ADD_FAILURE() << "nothing thrown";
    } catch (const RequirementFailure& failure) {
        EXPECT_EQ(std::string(failure.MessageText().View()),
                  "Requirement failure at RotatingLogWriter.cpp: 63 (false)");
    }

    RecordingLogWriter critical({"critical"});
    LogManager::Instance().AddWriter(writer);
    LogManager::Instance().AddWriter(critical);
    ASSERT_TRUE(IsLogCategoryEnabled("service-app"));
    LogStatement("service-app") << "lost";
    LogManager::Instance().RemoveWriter(writer);
    LogManager::Instance().RemoveWriter(critical);
    auto texts = critical.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "critical: REQUIREMENT FAILURE: false (RotatingLogWriter.cpp:63)");
    EXPECT_FALSE(fs::exists(files.path)) << "the failed line reaches no file";
}

// A batch that a failed write (a full disk) or a failed open costs is lost whole: the next batch
// starts on a line of its own, and once a batch is written again the notice says how many lines
// were lost since and why the first were, once; in the log after that batch, or elsewhere when
// the notice tells it there.
TEST(RotatingLogWriter, LinesLostAreToldOnceTheLogIsWrittenAgain) {
    struct Case {
        const char* name;
        bool toldHere;
        const char* expected;
    } cases[] = {
        {"told in the log", true,
         "Fri, 11 Dec 2026 13:05:09 +0000 -- one\r\n"
         "Fri, 11 Dec 2026 13:05:09 +0000 -- six\r\n"
         "Fri, 11 Dec 2026 13:05:09 +0000 -- 4 lines lost\r\n"
         "Fri, 11 Dec 2026 13:05:09 +0000 -- seven\r\n"},
        {"told elsewhere", false,
         "Fri, 11 Dec 2026 13:05:09 +0000 -- one\r\n"
         "Fri, 11 Dec 2026 13:05:09 +0000 -- six\r\n"
         "Fri, 11 Dec 2026 13:05:09 +0000 -- seven\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFiles files;
        RotatingLogWriter writer(files.location, 0, RotatingLogWriter::TimeStampedMode, 0,
                                 {[] { return december11; }, [] { return ZoneOffset{}; }});
        std::vector<LogFileNotice> notices;
        writer.SetNotice([&](const LogFileNotice& notice) {
            notices.push_back(notice);
            return c.toldHere ? std::to_string(notice.lines) + " lines lost" : std::string();
        });
        const auto batch = [&](std::initializer_list<const char*> messages) {
            LogTexts texts;
            for (const char* message : messages)
                texts.push_back(writer.Format("critical", message));
            return texts;
        };
        writer.Write(batch({"one"}));
        win32::FailNextCall("WriteFile", win32::ERROR_DISK_FULL);
        EXPECT_THROW(writer.Write(batch({"two", "three\nfour"})), DiskFullError);
        win32::FailNextCall("OpenFileInFolderW", win32::ERROR_SHARING_VIOLATION);
        EXPECT_THROW(writer.Write(batch({"five"})), FileIOError);
        EXPECT_TRUE(notices.empty());
        writer.Write(batch({"six"}));
        writer.Write(batch({"seven"}));
        EXPECT_EQ(ReadFile(files.path), c.expected);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, LogFileNotice::Kind::LinesLost);
        EXPECT_EQ(notices[0].lines, 4u);
        EXPECT_EQ(notices[0].file.ToString(), files.location.ToString());
        EXPECT_NE(notices[0].failure.find("There is not enough space on the disk."),
                  std::string::npos)
            << notices[0].failure;
    }
}

// A writer that ends with lines lost whose notice it could not write tells them once more, as
// untold, so that they can be told elsewhere.
TEST(RotatingLogWriter, LinesLostThatTheLogCannotTakeAreToldAsUntoldAtTheEnd) {
    LogFiles files;
    std::vector<LogFileNotice> notices;
    auto writer =
        std::make_unique<RotatingLogWriter>(files.location, 0, RotatingLogWriter::MessageMode, 1);
    writer->SetNotice([&](const LogFileNotice& notice) {
        notices.push_back(notice);
        return std::string("LOST");
    });
    win32::FailNextCall("WriteFile", win32::ERROR_DISK_FULL, 2);
    EXPECT_THROW(writer->Write(TextsOf({"last\n", "words"})), FileIOError);
    writer.reset();
    win32::ClearInjectedFailures();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_FALSE(notices[0].untold);
    EXPECT_TRUE(notices[1].untold);
    EXPECT_EQ(notices[1].lines, 2u);
    EXPECT_EQ(ReadFile(files.path), "");
}

// What a log on a file system that fills up keeps (a LogPath on a small tmpfs): whole lines only,
// never two run together, whatever a short write cut off, in both modes; the lines lost are
// counted, and told once space returns. The application log's pieces need not end at a line end.
TEST(RotatingLogWriter, AFullFileSystemCostsWholeLinesOnlyAndTheLossIsTold) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::uint32_t noLineEnd;
    } cases[] = {{"wrapper log", RotatingLogWriter::TimeStampedMode, 0},
                 {"application log", RotatingLogWriter::MessageMode, 1}};
    constexpr unsigned batches = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const std::string volume = directory / "volume";
        fs::create_directory(volume);
        const std::optional<std::string> outcome =
            testing_support::RunWithSmallFileSystem(volume, 256 << 10, [&] {
                const std::string path = volume + "/app.log";
                RotatingLogWriter writer(FileLocation(TextRange(path)), 0, c.mode, c.noLineEnd,
                                         {[] { return december11; }, [] { return ZoneOffset{}; }});
                std::string told;
                writer.SetNotice([&](const LogFileNotice& notice) {
                    told += std::to_string(notice.lines) + ";";
                    return std::string("LOST ") + std::to_string(notice.lines);
                });
                // A filler leaves the log some 40 KiB; lines of 10 to 1,000 bytes, in batches of
                // 40, the application's split into pieces at any byte. Space returns for the last
                // four batches.
                testing_support::FillFileSystem(volume + "/filler");
                fs::resize_file(volume + "/filler", fs::file_size(volume + "/filler") - (40 << 10));
                int failed = 0;
                std::uint64_t number = 0;
                for (int batch = 0; batch < int{batches}; ++batch) {
                    std::string stream;
                    for (int line = 0; line < 40; ++line, ++number) {
                        const std::size_t length = 10 + (number * 7919) % 990;
                        const std::string head =
                            "L" + std::to_string(number) + ":" + std::to_string(length) + ":";
                        stream += head + std::string(length - head.size(), 'x') + "\n";
                    }
                    LogTexts texts;
                    if (c.mode == RotatingLogWriter::TimeStampedMode) {
                        for (std::size_t at = 0, end; at < stream.size(); at = end + 1) {
                            end = stream.find('\n', at);
                            texts.push_back(writer.Format(
                                "critical", TextRange(stream.data() + at, stream.data() + end)));
                        }
                    } else {
                        for (std::size_t at = 0; at < stream.size();) {
                            const std::size_t piece = std::min<std::size_t>(
                                stream.size() - at, 1 + (at * 31 + batch) % 1500);
                            texts.push_back(writer.Format(
                                "service-app",
                                TextRange(stream.data() + at, stream.data() + at + piece)));
                            at += piece;
                        }
                    }
                    if (batch == int{batches} - 4)
                        fs::remove(volume + "/filler"); // space returns
                    try {
                        writer.Write(texts);
                    } catch (const FileIOError&) {
                        ++failed;
                    }
                }
                return std::to_string(failed) + "|" + told + "|" + ReadFile(path);
            });
        if (!outcome)
            GTEST_SKIP() << "needs root and a mount namespace of its own";
        const std::size_t first = outcome->find('|'), second = outcome->find('|', first + 1);
        ASSERT_NE(second, std::string::npos) << *outcome;
        EXPECT_GT(std::stoi(outcome->substr(0, first)), 0) << "the file system never filled";
        const std::string told = outcome->substr(first + 1, second - first - 1);
        const std::string log = outcome->substr(second + 1);
        // Every line is one of the lines given, whole, or the notice: none holds two.
        std::set<std::uint64_t> kept;
        std::uint64_t lost = 0;
        std::size_t notices = 0;
        std::size_t partial = 0;
        for (std::size_t at = 0, end; at < log.size(); at = end + 2) {
            end = log.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "the log ends in a piece of a line";
            std::string line = log.substr(at, end - at);
            if (c.mode == RotatingLogWriter::TimeStampedMode) {
                ASSERT_TRUE(line.starts_with("Fri, 11 Dec 2026 13:05:09 +0000 -- ")) << line;
                line.erase(0, 35);
                ASSERT_EQ(line.find(" -- "), std::string::npos) << "two time stamps: " << line;
            }
            if (line.starts_with("LOST ")) {
                ++notices;
                lost += std::stoull(line.substr(5));
                continue;
            }
            ASSERT_LE(std::count(line.begin(), line.end(), 'L'), 1) << "two lines in one: " << line;
            const std::size_t colon = line.find(':'), length = line.find(':', colon + 1);
            if (!line.starts_with("L") || length == std::string::npos ||
                line.size() != std::stoull(line.substr(colon + 1, length - colon - 1))) {
                // The application's line whose end, or whose start, went with a lost piece.
                ASSERT_EQ(c.mode, RotatingLogWriter::MessageMode) << "cut off: " << line;
                ++partial;
                continue;
            }
            kept.insert(std::stoull(line.substr(1, colon - 1)));
        }
        EXPECT_EQ(notices, 1u) << told;
        EXPECT_EQ(told, std::to_string(lost) + ";");
        if (c.mode == RotatingLogWriter::TimeStampedMode) {
            EXPECT_EQ(kept.size() + lost, batches * 40u);
        }
        EXPECT_LE(partial, 2u * batches);
    }
}

} // namespace
