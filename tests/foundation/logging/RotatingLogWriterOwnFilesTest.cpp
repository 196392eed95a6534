// A writer by mark takes, rotates and removes only the files it made; whatever else stands at
// the log's name or a backup's is left exactly as it is.
#include "foundation/files/FileIOError.h"
#include "foundation/logging/RotatingLogWriter.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileMarks.h"
#include "win32/FolderEntries.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::TemporaryDirectory;

constexpr char mark[] = "test.log";
constexpr uid_t nobody = 65534;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

LogTexts TextsOf(std::initializer_list<const char*> texts) {
    LogTexts result;
    for (const char* text : texts)
        result.emplace_back(text);
    return result;
}

// Owner, mode, inode and content of the entry at `path`, a link as itself.
std::string State(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return "missing";
    return std::to_string(status.st_uid) + " " + std::to_string(status.st_mode & 07777) + " " +
           std::to_string(status.st_ino) + " " + (S_ISREG(status.st_mode) ? ReadFile(path) : "");
}

bool CarriesTheMark(const std::string& path) {
    const win32::HANDLE entry = win32::OpenEntryW(nullptr, path.c_str());
    const bool own = win32::ClaimOfFile(entry, mark) == win32::FileClaim::Own;
    win32::CloseHandle(entry);
    return own;
}

// What another account leaves at a name: its own file, or a file of root's that the writer did
// not make, or a link.
enum class Foreign { NobodysFile, RootsFile, Link };

void Plant(const std::string& path, Foreign kind, const std::string& content) {
    if (kind == Foreign::Link) {
        fs::create_symlink("/nonexistent-target", path);
        return;
    }
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), 0666);
    if (kind == Foreign::NobodysFile) {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    }
}

struct OwnLog {
    TemporaryDirectory directory;
    std::string path = directory / "app.log";
    std::string fallback = directory / "default/app.log";
    std::vector<std::pair<std::string, std::uint32_t>> told;

    std::string Backup(unsigned n) const { return path + "." + std::to_string(n); }

    std::unique_ptr<RotatingLogWriter> Writer(std::uint64_t limit) {
        auto writer = std::make_unique<RotatingLogWriter>(FileLocation(TextRange(path)), limit,
                                                          RotatingLogWriter::MessageMode, 1);
        writer->SetRules({nullptr, mark, LogFileClaim::ByMark});
        writer->SetFallback(FileLocation(TextRange(fallback)),
                            [this](const FileLocation& refused, std::uint32_t code) {
                                std::string file = refused.ToString();
                                std::replace(file.begin(), file.end(), '\\', '/');
                                told.emplace_back(file, code);
                                return std::string();
                            });
        return writer;
    }
};

// A new file is made with the mark, and is the writer's across a restart (a second writer) and
// its rotations: each backup keeps the mark and is rotated again.
TEST(RotatingLogWriterOwnFiles, TheFilesItMadeStayItsOwnAcrossRestartsAndRotations) {
    OwnLog log;
    for (const char* batch : {"one", "two", "three"}) {
        auto writer = log.Writer(2);
        writer->Open();
        writer->Write(TextsOf({batch}));
    }
    EXPECT_EQ(ReadFile(log.path), "three");
    EXPECT_EQ(ReadFile(log.Backup(0)), "two");
    EXPECT_EQ(ReadFile(log.Backup(1)), "one");
    for (const std::string& path : {log.path, log.Backup(0), log.Backup(1)})
        EXPECT_TRUE(CarriesTheMark(path)) << path;
    EXPECT_TRUE(log.told.empty());
    EXPECT_FALSE(fs::exists(log.fallback));
}

// The rotation moves and drops only the writer's own files and never moves one over another
// name: whatever else holds a backup's name stays, the writer's backup before it is dropped as
// the oldest; when the newest backup's name is another's, the file is kept and written on.
TEST(RotatingLogWriterOwnFiles, TheRotationLeavesEveryOtherEntryAsItIs) {
    struct Case {
        const char* name;
        unsigned slot; // the backup another holds
        Foreign kind;
        std::map<unsigned, std::string> expected; // the writer's backups after the batch
        std::string file;                         // the log after the batch
    } cases[] = {
        {"another's file amid the backups",
         3,
         Foreign::NobodysFile,
         {{0, "FFFF"}, {1, "b0"}, {2, "b1"}},
         "batch"},
        {"root's file amid the backups", 2, Foreign::RootsFile, {{0, "FFFF"}, {1, "b0"}}, "batch"},
        {"a link amid the backups", 1, Foreign::Link, {{0, "FFFF"}, {3, "b2"}}, "batch"},
        {"another's file at the oldest name",
         9,
         Foreign::NobodysFile,
         {{0, "FFFF"}, {1, "b0"}, {2, "b1"}, {3, "b2"}},
         "batch"},
        {"another's file at the newest backup's name",
         0,
         Foreign::NobodysFile,
         {{1, "b1"}, {2, "b2"}},
         "FFFFbatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnLog log;
        auto writer = log.Writer(3);
        // The writer's own files: the log and its first backups, each made by a writer.
        for (unsigned n = 0; n < 3; ++n) {
            RotatingLogWriter maker(FileLocation(TextRange(log.Backup(n))), 0,
                                    RotatingLogWriter::MessageMode, 1);
            maker.SetRules({nullptr, mark, LogFileClaim::ByMark});
            maker.Write(TextsOf({("b" + std::to_string(n)).c_str()}));
        }
        writer->Write(TextsOf({"FFFF"}));
        const std::string other = log.Backup(c.slot);
        fs::remove(other);
        Plant(other, c.kind, "theirs");
        const std::string before = State(other);

        writer->Write(TextsOf({"batch"}));

        EXPECT_EQ(State(other), before);
        EXPECT_EQ(ReadFile(log.path), c.file);
        std::map<unsigned, std::string> backups;
        for (unsigned n = 0; n < 10; ++n) {
            if (n != c.slot && fs::exists(fs::symlink_status(log.Backup(n))))
                backups[n] = ReadFile(log.Backup(n));
        }
        EXPECT_EQ(backups, c.expected);
        EXPECT_TRUE(log.told.empty());
    }
}

// Between two batches, a rotation moved the log away or it was removed, and another account, or
// root by hand, put something else at its name: that batch and the later ones go to the
// fallback, which is told once; the entry there is left exactly as it is. Without a fallback the
// batch fails and nothing is written.
TEST(RotatingLogWriterOwnFiles, AFileMadeAtItsNameByAnotherSendsTheLogToItsFallback) {
    struct Case {
        const char* name;
        Foreign kind;
        bool rotated; // else removed
    } cases[] = {
        {"another account's file after a rotation", Foreign::NobodysFile, true},
        {"root's file after a removal", Foreign::RootsFile, false},
        {"a link after a rotation", Foreign::Link, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnLog log;
        // The default place holds a log of an earlier version, which it takes as it finds it.
        fs::create_directory(log.directory / "default");
        std::ofstream(log.fallback) << "old ";
        auto writer = log.Writer(c.rotated ? 20 : 0);
        writer->Write(TextsOf({"first batch, rotated next"}));
        if (!c.rotated)
            fs::remove(log.path);
        win32::RunBeforeNextCall("OpenOwnFileInFolderW",
                                 [&] { Plant(log.path, c.kind, "planted"); });
        writer->Write(TextsOf({"second"}));
        win32::ClearInjectedFailures();
        const std::string before = State(log.path);
        writer->Write(TextsOf({" third"}));
        EXPECT_EQ(State(log.path), before);
        if (c.kind != Foreign::Link) {
            EXPECT_EQ(ReadFile(log.path), "planted");
        }
        EXPECT_EQ(ReadFile(log.fallback), "old second third");
        ASSERT_EQ(log.told.size(), 1u);
        EXPECT_EQ(log.told[0].first, log.path);
        EXPECT_EQ(log.told[0].second, win32::ERROR_FILE_EXISTS);
        if (c.rotated) {
            EXPECT_EQ(ReadFile(log.Backup(0)), "first batch, rotated next");
        }
    }

    TemporaryDirectory directory;
    const std::string path = directory / "app.log";
    RotatingLogWriter writer(FileLocation(TextRange(path)), 0, RotatingLogWriter::MessageMode, 1);
    writer.SetRules({nullptr, mark, LogFileClaim::ByMark});
    Plant(path, Foreign::RootsFile, "theirs");
    try {
        writer.Write(TextsOf({"lost"}));
        ADD_FAILURE() << "written into a file it did not make";
    } catch (const FileIOError& error) {
        EXPECT_EQ(error.Code(), static_cast<std::int32_t>(win32::ERROR_FILE_EXISTS));
    }
    EXPECT_EQ(ReadFile(path), "theirs");
}

// By place, a file found at the log's name when the writer opens it, or made there by any batch,
// becomes the writer's: it is marked, so that a setting naming it later finds it the writer's
// own.
TEST(RotatingLogWriterOwnFiles, ByPlaceWhatItFindsAndMakesIsMarked) {
    TemporaryDirectory directory;
    const std::string found = directory / "found.log";
    std::ofstream(found) << "old ";
    for (const std::string& path : {found, directory / "made.log"}) {
        RotatingLogWriter writer(FileLocation(TextRange(path)), 0, RotatingLogWriter::MessageMode,
                                 1);
        writer.SetRules({nullptr, mark, LogFileClaim::ByPlace});
        if (path == found)
            writer.Open();
        writer.Write(TextsOf({"batch"}));
        EXPECT_TRUE(CarriesTheMark(path)) << path;
    }
    EXPECT_EQ(ReadFile(found), "old batch");
}

// On a file system that holds no marks a writer by mark cannot know its files again: it opens
// nothing there and says why (50), and a batch goes to the fallback.
TEST(RotatingLogWriterOwnFiles, AFileSystemWithoutMarksSendsTheLogToItsFallback) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    OwnLog log;
    const std::string volume = log.directory / "volume";
    fs::create_directory(volume);
    const testing_support::ScopedMount mount(testing_support::ScopedMount::WithoutAttributes{},
                                             volume);
    log.path = volume + "/app.log";
    auto writer = log.Writer(0);
    try {
        writer->Open();
        ADD_FAILURE() << "opened a file it cannot mark";
    } catch (const FileIOError& error) {
        EXPECT_EQ(error.Code(), static_cast<std::int32_t>(win32::ERROR_NOT_SUPPORTED));
    }
    writer->Write(TextsOf({"batch"}));
    EXPECT_FALSE(fs::exists(log.path));
    EXPECT_EQ(ReadFile(log.fallback), "batch");
    ASSERT_EQ(log.told.size(), 1u);
    EXPECT_EQ(log.told[0].second, win32::ERROR_NOT_SUPPORTED);
}

} // namespace
