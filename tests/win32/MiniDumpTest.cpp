#include "win32/MiniDump.h"

#include "support/TemporaryDirectory.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace mini_dump_test {

[[gnu::noinline]] void ThrowTheFault() {
    throw std::runtime_error("disk on fire");
}

[[gnu::noinline]] void ThrowANumber() {
    throw 42;
}

} // namespace mini_dump_test

namespace {

using namespace win32;

std::string WriteReport(const std::string& path, const ThrownException* thrown) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    const MINIDUMP_EXCEPTION_INFORMATION information{thrown ? thrown->threadId : 0, thrown, FALSE};
    EXPECT_TRUE(MiniDumpWriteDump(file, 0x21, &information));
    CloseHandle(file);
    std::ifstream written(path);
    std::stringstream text;
    text << written.rdbuf();
    return text.str();
}

ThrownException Caught(void (*thrower)()) {
    ThrowRecording recording;
    try {
        thrower();
    } catch (...) {
        return CurrentThrownException();
    }
    return {};
}

TEST(MiniDump, ReportsTheExceptionAndWhereItWasThrown) {
    testing_support::TemporaryDirectory folder;
    const ThrownException thrown = Caught(mini_dump_test::ThrowTheFault);
    const std::string report = WriteReport(folder / "report.dmp", &thrown);
    EXPECT_EQ(report.rfind("Crash report\nProcess: " + std::to_string(getpid()) + "\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("\nThread: " + std::to_string(thrown.threadId) + "\n"),
              std::string::npos);
    EXPECT_NE(report.find("\nDump type: 0x00000021\n"), std::string::npos);
    EXPECT_NE(report.find("\nException: std::runtime_error\nMessage: disk on fire\n"),
              std::string::npos)
        << report;
    // The first frame is the throwing function, named, with its module and offset.
    const std::size_t stack = report.find("\nThrown at:\n  #0 0x");
    ASSERT_NE(stack, std::string::npos) << report;
    const std::string firstFrame = report.substr(stack, report.find('\n', stack + 12) - stack);
    EXPECT_NE(firstFrame.find("_tests+0x"), std::string::npos) << firstFrame;
    EXPECT_NE(firstFrame.find(" mini_dump_test::ThrowTheFault()+0x"), std::string::npos)
        << firstFrame;
    EXPECT_NE(report.find("\nMemory map:\n"), std::string::npos);
    EXPECT_NE(report.find("[stack]"), std::string::npos);
}

TEST(MiniDump, DescribesWhatItKnows) {
    testing_support::TemporaryDirectory folder;
    struct Case {
        ThrownException thrown;
        const char* expected;
        const char* absent;
    } cases[] = {
        {Caught(mini_dump_test::ThrowANumber), "\nException: int\nThrown at:\n  #0 ", "Message:"},
        {ThrownException{},
         "\nException: none of this program's exception objects\n"
         "Thrown at:\n  (the throw was not recorded)\n",
         "Message:"},
    };
    for (const Case& c : cases) {
        const std::string report = WriteReport(folder / "report.dmp", &c.thrown);
        EXPECT_NE(report.find(c.expected), std::string::npos) << report.substr(0, 400);
        EXPECT_EQ(report.find(c.absent), std::string::npos);
    }
}

} // namespace
