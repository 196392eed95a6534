#include "win32/EventLog.h"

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
#include <optional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace win32;

namespace fs = std::filesystem;

std::string LogPath(const std::string& root) {
    return root + "/eventlog/Application.log";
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
    }
}

} // namespace
