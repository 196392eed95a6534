#include "win32/EventLog.h"

#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "win32/Accounts.h"
#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace win32;

namespace fs = std::filesystem;

constexpr std::size_t maximumLogSize = 1 << 20;

std::string LogPath(const std::string& root) {
    return root + "/eventlog/Application.log";
}

std::string BackupPath(const std::string& root) {
    return root + "/eventlog/Application.log.1";
}

std::string FileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> LogLines(const std::string& root) {
    std::ifstream log(LogPath(root));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

// Reports one information event (id 1) of the source "Source"; 0 or the error it failed with.
DWORD ReportOne(const std::u16string& text) {
    HANDLE source = RegisterEventSourceW(nullptr, u"Source");
    if (!source)
        return GetLastError();
    const char16_t* strings[] = {text.c_str()};
    const DWORD code =
        ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr)
            ? ERROR_SUCCESS
            : GetLastError();
    DeregisterEventSource(source);
    return code;
}

// The line ReportOne writes for `text`, after its 20 characters of time.
std::string LineAfterTime(const std::string& text) {
    return " Information Source 0x00000001 - " + text;
}

// ReportOne in a child process, so that a report that hangs fails the test instead of hanging
// it; nothing when the child has not answered within the time.
std::optional<DWORD> ReportOneWithin(const std::u16string& text, std::chrono::seconds limit) {
    int answer[2];
    if (::pipe(answer) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        const DWORD code = ReportOne(text);
        ::_exit(::write(answer[1], &code, sizeof code) == sizeof code ? 0 : 1);
    }
    ::close(answer[1]);
    pollfd waiting{answer[0], POLLIN, 0};
    std::optional<DWORD> result;
    DWORD code = 0;
    if (::poll(&waiting, 1, static_cast<int>(limit.count() * 1000)) == 1 &&
        ::read(answer[0], &code, sizeof code) == sizeof code)
        result = code;
    ::close(answer[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return result;
}

// Lines "<tag> <number> ..." of `lineSize` bytes (the last one shorter where `size` asks for
// it), `size` bytes in all.
std::string NumberedLines(const std::string& tag, std::size_t size, std::size_t lineSize = 100) {
    std::string content;
    for (std::size_t number = 0; content.size() < size; ++number) {
        std::string line = tag + " " + std::to_string(number) + " ";
        const std::size_t length = std::min(lineSize, size - content.size());
        line.resize(length - 1, '.');
        content += line + '\n';
    }
    return content;
}

TEST(EventLog, WritesOneLinePerEvent) {
    testing_support::TemporarySystemRoot root;
    HANDLE source = RegisterEventSourceW(nullptr, u"Some Source");
    ASSERT_NE(source, nullptr);
    BYTE sid[68];
    DWORD sidSize = sizeof sid;
    char16_t domain[64];
    DWORD domainSize = 64;
    SID_NAME_USE use;
    ASSERT_TRUE(LookupAccountNameW(nullptr, u"SYSTEM", sid, &sidSize, domain, &domainSize, &use));

    struct Case {
        WORD type;
        DWORD id;
        PSID sid;
        std::vector<const char16_t*> strings;
        const char* line;
    } cases[] = {
        {EVENTLOG_ERROR_TYPE,
         0xC0000002,
         sid,
         {u"failed"},
         " Error Some Source 0xC0000002 S-1-5-18 failed"},
        {EVENTLOG_WARNING_TYPE,
         0x80000001,
         nullptr,
         {u"careful"},
         " Warning Some Source 0x80000001 - careful"},
        {EVENTLOG_INFORMATION_TYPE,
         0x40000000,
         nullptr,
         {u"one", u"two"},
         " Information Some Source 0x40000000 - one; two"},
        // Line ends and other control characters cannot split an event.
        {EVENTLOG_INFORMATION_TYPE,
         7,
         nullptr,
         {u"a\r\nb\tc"},
         " Information Some Source 0x00000007 - a\\x0D\\x0Ab\\x09c"},
        {EVENTLOG_AUDIT_FAILURE, 1, nullptr, {}, " AuditFailure Some Source 0x00000001 - "},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ReportEventW(source, c.type, 0, c.id, c.sid,
                                 static_cast<WORD>(c.strings.size()), 0, c.strings.data(),
                                 nullptr));
    EXPECT_TRUE(DeregisterEventSource(source));

    const std::vector<std::string> lines = LogLines(root.Path());
    ASSERT_EQ(lines.size(), std::size(cases));
    const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        EXPECT_TRUE(std::regex_match(line.substr(0, 20), time)) << line;
        EXPECT_EQ(line.substr(20), cases[index].line);
    }
}

TEST(EventLog, RefusesWhatItCannotLog) {
    testing_support::TemporarySystemRoot root;
    EXPECT_EQ(RegisterEventSourceW(u"\\\\elsewhere", u"Source"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegisterEventSourceW(nullptr, u""), nullptr);
    HANDLE source = RegisterEventSourceW(nullptr, u"Source");
    ASSERT_NE(source, nullptr);
    const char16_t* text[] = {u"x"};
    EXPECT_FALSE(ReportEventW(source, 3, 0, 1, nullptr, 1, 0, text, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(DeregisterEventSource(source));
    EXPECT_FALSE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, text, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(DeregisterEventSource(source));
    EXPECT_TRUE(LogLines(root.Path()).empty());
}

TEST(EventLog, RefusesPromptlyWhatIsNoRegularFileAtItsName) {
    const auto pipe = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> plant;
        bool reader; // the name held open for reading meanwhile
        DWORD code;
    } cases[] = {
        // Opening a pipe to write waits for a reader.
        {"a pipe", pipe, false, ERROR_ACCESS_DENIED},
        // With one, the event would vanish into it (or wait while the pipe is full).
        {"a pipe with a reader", pipe, true, ERROR_ACCESS_DENIED},
        {"a device",
         [](const std::string& path) {
             ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); // /dev/null
         },
         false, ERROR_ACCESS_DENIED},
        {"a folder", [](const std::string& path) { ASSERT_TRUE(fs::create_directory(path)); },
         false, ERROR_ACCESS_DENIED},
        {"a link",
         [](const std::string& path) {
             fs::create_symlink(fs::path(path).parent_path() / "elsewhere", path);
         },
         false, ERROR_CANT_RESOLVE_FILENAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TemporarySystemRoot root;
        ASSERT_TRUE(fs::create_directory(root / "eventlog"));
        const std::string elsewhere = root.Put("eventlog/elsewhere", "");
        c.plant(LogPath(root.Path()));
        if (::testing::Test::HasFatalFailure())
            return;
        const int reader =
            c.reader ? ::open(LogPath(root.Path()).c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const std::optional<DWORD> code = ReportOneWithin(u"dropped", std::chrono::seconds(10));
        ASSERT_TRUE(code.has_value()) << "the report hung";
        EXPECT_EQ(*code, c.code);
        if (c.reader) {
            char byte;
            EXPECT_EQ(::read(reader, &byte, 1), 0) << "the event went into the pipe";
            ::close(reader);
        }
        EXPECT_EQ(FileContent(elsewhere), "");
        EXPECT_FALSE(fs::exists(BackupPath(root.Path())));
    }
}

// The lock that orders the processes that log is one only root may take: a user who may read the
// log's folder, and locks it, holds no event back.
TEST(EventLog, NoOneButRootHoldsEventsBack) {
    constexpr uid_t nobody = 65534;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    testing_support::TemporarySystemRoot root;
    ASSERT_EQ(ReportOne(u"first"), ERROR_SUCCESS);
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(1);
        // Whatever the user can open there, it locks.
        int locked = 0;
        for (const std::string& path :
             {root / "eventlog", root / "eventlog/Application.lock", LogPath(root.Path())}) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            locked += fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        }
        [[maybe_unused]] ssize_t told = ::write(ready[1], &locked, sizeof locked);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    int locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, sizeof locked), static_cast<ssize_t>(sizeof locked));
    ::close(ready[0]);
    EXPECT_GE(locked, 1) << "the user locked nothing: the case shows nothing";
    const std::optional<DWORD> code = ReportOneWithin(u"second", std::chrono::seconds(10));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(code.has_value()) << "the report waited for the user's lock";
    EXPECT_EQ(*code, ERROR_SUCCESS);
}

TEST(EventLog, StartsANewLogWhenAnEventWouldTakeItPastItsBound) {
    const std::string text = "the newest event";
    const std::size_t lineSize = 20 + LineAfterTime(text).size() + 1;
    struct Case {
        const char* what;
        std::size_t oldSize;
        bool rotates;
        bool backupIsLink; // planted at the backup's name, to a file that is not the log's
    } cases[] = {
        {"far past the bound", 3 * maximumLogSize, true, false},
        {"one byte too many", maximumLogSize - lineSize + 1, true, false},
        {"a link at the backup", maximumLogSize, true, true},
        {"filled exactly", maximumLogSize - lineSize, false, false},
        {"empty", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TemporarySystemRoot root;
        ASSERT_TRUE(fs::create_directory(root / "eventlog"));
        const std::string oldLog = NumberedLines("old", c.oldSize);
        root.Put("eventlog/Application.log", oldLog);
        const std::string olderBackup = NumberedLines("older", 1000);
        const std::string linkTarget = root.Put("target", "not the log's\n");
        if (c.backupIsLink)
            fs::create_symlink(linkTarget, BackupPath(root.Path()));
        else
            root.Put("eventlog/Application.log.1", olderBackup);

        ASSERT_EQ(ReportOne(std::u16string(text.begin(), text.end())), ERROR_SUCCESS);

        // Compared whole without printing megabytes when they differ.
        const std::string log = FileContent(LogPath(root.Path()));
        EXPECT_LE(log.size(), maximumLogSize);
        ASSERT_GE(log.size(), lineSize);
        EXPECT_EQ(log.substr(log.size() - lineSize + 20), LineAfterTime(text) + "\n");
        EXPECT_TRUE(log.substr(0, log.size() - lineSize) == (c.rotates ? "" : oldLog));
        EXPECT_FALSE(fs::is_symlink(BackupPath(root.Path())));
        EXPECT_TRUE(FileContent(BackupPath(root.Path())) == (c.rotates ? oldLog : olderBackup));
        EXPECT_EQ(FileContent(linkTarget), "not the log's\n");
    }
}

// A disk that fills up and empties again: an event refused for want of room leaves nothing of
// itself, so that the events before it and after it keep their lines whole.
TEST(EventLog, AFullDiskLeavesEveryLineWhole) {
    testing_support::TemporarySystemRoot root;
    ASSERT_TRUE(fs::create_directory(root / "eventlog"));
    // Longer than what is left of the log's last page: part of each would fit.
    const std::vector<std::string> refused = {std::string(6000, 'a'), std::string(9000, 'b')};
    const std::string copy = root / "log-copy";
    const std::optional<std::string> codes =
        testing_support::RunWithSmallFileSystem(root / "eventlog", 64 * 1024, [&] {
            std::string seen = std::to_string(ReportOne(u"before")) + " ";
            testing_support::FillFileSystem(root / "eventlog/filler");
            for (const std::string& text : refused)
                seen += std::to_string(ReportOne(std::u16string(text.begin(), text.end()))) + " ";
            fs::remove(root / "eventlog/filler");
            seen += std::to_string(ReportOne(u"after"));
            fs::copy_file(LogPath(root.Path()), copy);
            return seen;
        });
    if (!codes)
        GTEST_SKIP() << "no mount namespace or tmpfs here";
    EXPECT_EQ(*codes, "0 112 112 0");
    std::ifstream log(copy);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line.substr(std::min<std::size_t>(20, line.size())));
    EXPECT_EQ(lines, (std::vector<std::string>{LineAfterTime("before"), LineAfterTime("after")}));
}

// Runs `work` in `count` child processes that start at one moment; true when each returned true.
bool RunTogetherInProcesses(int count, const std::function<bool(int process)>& work) {
    int start[2];
    if (::pipe(start) != 0)
        return false;
    std::vector<pid_t> children;
    for (int process = 0; process < count; ++process) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(start[1]);
            char none;
            while (::read(start[0], &none, 1) < 0 && errno == EINTR) {
            }
            ::_exit(work(process) ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]); // the children's reads end: they start
    bool allDone = true;
    for (pid_t child : children) {
        int status = 0;
        allDone = ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0 && allDone;
    }
    return allDone;
}

TEST(EventLog, ProcessesLoggingAtOnceAcrossARotationLoseAndTearNoLine) {
    constexpr int processes = 3;
    constexpr int eventsEach = 25;
    const std::string padding(150, '-');
    const auto text = [&](int process, int event) {
        return "p" + std::to_string(process) + "-" + std::to_string(event) + " " + padding;
    };
    // Some 16 KiB of events into a log 4 KiB short of its bound: one rotation, amid them. In
    // rounds, as the processes meet at the rotation only now and then.
    const std::string oldLog = NumberedLines("old", maximumLogSize - 4 * 1024);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testing_support::TemporarySystemRoot root;
        ASSERT_TRUE(fs::create_directory(root / "eventlog"));
        root.Put("eventlog/Application.log", oldLog);

        ASSERT_TRUE(RunTogetherInProcesses(processes, [&](int process) {
            for (int event = 0; event < eventsEach; ++event) {
                const std::string line = text(process, event);
                if (ReportOne(std::u16string(line.begin(), line.end())) != ERROR_SUCCESS)
                    return false;
            }
            return true;
        }));

        // The backup is the old log with the events before the rotation; the log has the rest.
        const std::string backup = FileContent(BackupPath(root.Path()));
        ASSERT_TRUE(backup.starts_with(oldLog)) << "the old log is lost";
        std::istringstream events(backup.substr(oldLog.size()) + FileContent(LogPath(root.Path())));
        EXPECT_LE(backup.size(), maximumLogSize);
        EXPECT_LE(fs::file_size(LogPath(root.Path())), maximumLogSize);
        std::map<std::string, int> expected;
        for (int process = 0; process < processes; ++process) {
            for (int event = 0; event < eventsEach; ++event)
                expected[LineAfterTime(text(process, event))] = 1;
        }
        std::map<std::string, int> found;
        for (std::string line; std::getline(events, line);)
            ++found[line.substr(std::min<size_t>(20, line.size()))];
        std::vector<std::string> faults; // lines lost, repeated or torn
        for (const auto& [line, count] : found) {
            if (count != 1 || expected.count(line) == 0)
                faults.push_back(std::to_string(count) + " times: " + line);
        }
        for (const auto& [line, count] : expected) {
            if (found.count(line) == 0)
                faults.push_back("lost: " + line);
        }
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
    }
}

} // namespace
