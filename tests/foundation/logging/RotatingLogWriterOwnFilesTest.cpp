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
#include "win32/Security.h"

#include <algorithm>
#include <fcntl.h>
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

// A path as the writer names it, with '/' between names.
std::string SlashPath(const FileLocation& location) {
    std::string file = location.ToString();
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

// What the service gives the files its logs make: its account alone may reach them.
struct OwnerOnly {
    OwnerOnly() {
        descriptor.dacl.entries.push_back({::geteuid(), win32::GENERIC_ALL, win32::NO_INHERITANCE});
        attributes.lpSecurityDescriptor = &descriptor;
    }
    const win32::SECURITY_ATTRIBUTES* Attributes() const { return &attributes; }
    win32::SECURITY_DESCRIPTOR descriptor{};
    win32::SECURITY_ATTRIBUTES attributes{};
};

struct OwnLog {
    TemporaryDirectory directory;
    std::string path = directory / "app.log";
    std::string fallback = directory / "default/app.log";
    std::vector<std::pair<std::string, std::uint32_t>> told;
    std::vector<std::string> passedOver; // the backups' names the writer said it passes over

    std::string Backup(unsigned n) const { return path + "." + std::to_string(n); }

    std::unique_ptr<RotatingLogWriter> Writer(std::uint64_t limit) {
        auto writer = std::make_unique<RotatingLogWriter>(FileLocation(TextRange(path)), limit,
                                                          RotatingLogWriter::MessageMode, 1);
        writer->SetRules({ownerOnly.Attributes(), mark, LogFileClaim::ByMark});
        writer->SetFallback(FileLocation(TextRange(fallback)),
                            [this](const FileLocation& refused, std::uint32_t code) {
                                told.emplace_back(SlashPath(refused), code);
                                return std::string();
                            });
        writer->SetNotice([this](const LogFileNotice& notice) {
            if (notice.kind == LogFileNotice::Kind::BackupPassedOver)
                passedOver.push_back(SlashPath(notice.file));
            return std::string();
        });
        return writer;
    }

    OwnerOnly ownerOnly;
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
// name: whatever else holds a backup's name stays and is passed over, the writer's backups moving
// on to the next name, so none is dropped early and the file, over its limit, is rotated all the
// same, also when the newest backup's name is another's.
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
         {{0, "FFFF"}, {1, "b0"}, {2, "b1"}, {4, "b2"}},
         "batch"},
        {"root's file amid the backups",
         2,
         Foreign::RootsFile,
         {{0, "FFFF"}, {1, "b0"}, {3, "b1"}},
         "batch"},
        {"a link amid the backups", 1, Foreign::Link, {{0, "FFFF"}, {2, "b0"}, {3, "b2"}}, "batch"},
        {"another's file at the oldest name",
         9,
         Foreign::NobodysFile,
         {{0, "FFFF"}, {1, "b0"}, {2, "b1"}, {3, "b2"}},
         "batch"},
        {"another's file at the newest backup's name",
         0,
         Foreign::NobodysFile,
         {{1, "FFFF"}, {2, "b1"}, {3, "b2"}},
         "batch"},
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

// Another account that may write the log's folder (writable by all and sticky, as /tmp) holds the
// newest backup's name and links at a middle and the oldest backup's names to root's files: the
// file is rotated all the same and stays within its limit and a batch, the writer's backups move
// past those names and none goes before its time, each name is said once, and nothing of the other
// account's, nor what its links lead to, is touched.
TEST(RotatingLogWriterOwnFiles, TheSizeLimitHoldsWhateverAnotherAccountPutsAtTheBackupsNames) {
    OwnLog log;
    ASSERT_EQ(::chmod(log.directory.Path().c_str(), 01777), 0);
    TemporaryDirectory roots;
    const std::string rootsFile = roots / "shadow";
    std::ofstream(rootsFile) << "root's own";
    ASSERT_EQ(::chmod(rootsFile.c_str(), 0640), 0);
    std::ofstream(log.Backup(0)) << "nobody's own";
    ASSERT_EQ(::chown(log.Backup(0).c_str(), nobody, nobody), 0);
    for (unsigned n : {4u, 9u}) {
        fs::create_symlink(rootsFile, log.Backup(n));
        ASSERT_EQ(::lchown(log.Backup(n).c_str(), nobody, nobody), 0);
    }
    const auto theirs = [&] {
        return State(log.Backup(0)) + "|" + State(log.Backup(4)) + "|" + State(log.Backup(9)) +
               "|" + State(rootsFile);
    };
    const std::string before = theirs();
    constexpr std::uint64_t limit = 300;
    const std::string line = std::string(99, 'x') + "\n";
    auto writer = log.Writer(limit);
    for (int batch = 0; batch < 40; ++batch) {
        writer->Write(TextsOf({line.c_str()}));
        ASSERT_LE(fs::file_size(log.path), limit + line.size()) << batch;
    }
    EXPECT_EQ(theirs(), before);
    for (unsigned n : {1u, 2u, 3u, 5u, 6u, 7u, 8u}) {
        EXPECT_EQ(fs::file_size(log.Backup(n)), 4 * line.size()) << n;
        EXPECT_TRUE(CarriesTheMark(log.Backup(n))) << n;
    }
    EXPECT_EQ(log.passedOver,
              (std::vector<std::string>{log.Backup(0), log.Backup(4), log.Backup(9)}));
    EXPECT_TRUE(log.told.empty());
    EXPECT_FALSE(fs::exists(log.fallback));
}

// When every backup's name holds what another made, the file cannot be moved: rather than grow
// without end, the log goes to its fallback, which is told once why (183), and the file stays as
// it was.
TEST(RotatingLogWriterOwnFiles, ALogThatCannotBeRotatedGoesToItsFallback) {
    OwnLog log;
    for (unsigned n = 0; n < 10; ++n)
        Plant(log.Backup(n), n % 2 ? Foreign::Link : Foreign::NobodysFile, "theirs");
    auto writer = log.Writer(10);
    writer->Write(TextsOf({"over the limit"}));
    writer->Write(TextsOf({"second"}));
    writer->Write(TextsOf({" third"}));
    EXPECT_EQ(ReadFile(log.path), "over the limit");
    EXPECT_EQ(ReadFile(log.fallback), "second third");
    ASSERT_EQ(log.told.size(), 1u);
    EXPECT_EQ(log.told[0].first, log.path);
    EXPECT_EQ(log.told[0].second, win32::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(log.passedOver.empty()) << "the fallback's notice says why";
    for (unsigned n = 0; n < 10; n += 2)
        EXPECT_EQ(ReadFile(log.Backup(n)), "theirs") << n;
}

// What logrotate's `create 0640 root adm` does, forced twice on a running log: the log renamed
// away and a new empty file made at its name. The writer takes each new file as it is, its group
// and mode kept, marks it, and goes on writing there, also after a restart; an operator's grants
// on a file the writer made are kept too.
TEST(RotatingLogWriterOwnFiles, ALogRotatorsNewFileAndAnOperatorsGrantsAreTakenAsTheyAre) {
    constexpr gid_t adm = 4;
    OwnLog log;
    const auto access = [](const std::string& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + ":" +
               std::to_string(status.st_mode & 07777);
    };
    const std::string rotatedIn = std::to_string(::geteuid()) + ":4:416"; // 0640, group adm
    auto writer = log.Writer(0);
    writer->Open();
    writer->Write(TextsOf({"made\n"}));
    EXPECT_EQ(access(log.path),
              std::to_string(::geteuid()) + ":" + std::to_string(::getegid()) + ":384"); // 0600
    for (const char* batch : {"first rotation\n", "second rotation\n"}) {
        if (fs::exists(log.path + ".1"))
            fs::rename(log.path + ".1", log.path + ".2");
        fs::rename(log.path, log.path + ".1");
        const int made = ::open(log.path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(made, 0);
        ASSERT_EQ(::fchown(made, ::geteuid(), adm), 0);
        ASSERT_EQ(::fchmod(made, 0640), 0);
        ::close(made);
        writer->Write(TextsOf({batch}));
        EXPECT_EQ(access(log.path), rotatedIn);
        EXPECT_TRUE(CarriesTheMark(log.path));
    }
    writer = log.Writer(0);
    writer->Open();
    writer->Write(TextsOf({"after a restart\n"}));
    EXPECT_EQ(ReadFile(log.path), "second rotation\nafter a restart\n");
    EXPECT_EQ(ReadFile(log.path + ".1"), "first rotation\n");
    EXPECT_EQ(ReadFile(log.path + ".2"), "made\n");
    EXPECT_EQ(access(log.path), rotatedIn);
    EXPECT_TRUE(log.told.empty());
    EXPECT_FALSE(fs::exists(log.fallback));

    // A readers' group given to a file the writer made, on a running log and across a restart.
    OwnLog made;
    writer = made.Writer(0);
    writer->Write(TextsOf({"made\n"}));
    ASSERT_EQ(::chown(made.path.c_str(), ::geteuid(), adm), 0);
    ASSERT_EQ(::chmod(made.path.c_str(), 0640), 0);
    writer->Write(TextsOf({"kept\n"}));
    writer = made.Writer(0);
    writer->Open();
    writer->Write(TextsOf({"kept again\n"}));
    EXPECT_EQ(ReadFile(made.path), "made\nkept\nkept again\n");
    EXPECT_EQ(access(made.path), rotatedIn);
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
