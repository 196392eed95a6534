#include "win32/EventLog.h"

#include "support/TemporaryDirectory.h"
#include "win32/Accounts.h"
#include "win32/ErrorCodes.h"
#include "win32/LastError.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace win32;

std::vector<std::string> LogLines(const std::string& root) {
    std::ifstream log(root + "/eventlog/Application.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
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

} // namespace
