#include "win32/Process.h"

#include "support/AdoptedProcesses.h"
#include "support/ProcessState.h"
#include "support/TemporaryDirectory.h"
#include "support/TiedChild.h"
#include "win32/ChildLifetime.h"
#include "win32/ErrorCodes.h"
#include "win32/Handles.h"
#include "win32/LastError.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace win32;
using namespace std::chrono_literals;

BOOL Launch(std::u16string commandLine, PROCESS_INFORMATION& process, BOOL inherit = FALSE,
            DWORD flags = 0) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit, flags, nullptr,
                          nullptr, &startup, &process);
}

// The file's content once the program has written it whole (a line end closes it).
std::string AwaitLine(const std::string& path) {
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream file(path);
        std::string line;
        if (std::getline(file, line) && !file.eof())
            return line;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

std::u16string Utf16(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(CreateProcess, RunsTheCommandLineDetachedAndReturnsAtOnce) {
    testing_support::TemporaryDirectory folder;
    const std::string output = folder / "ran";
    // The script writes its process id, its parent's and its arguments as it received them.
    const std::u16string commandLine = u"\"/bin/sh\" -c \"echo $$ $PPID \\\"$1|$2\\\" > " +
                                       Utf16(output) + u"\" sh \"two words\" a\\\"b";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(Launch(commandLine, process)) << GetLastError();
    std::istringstream line(AwaitLine(output));
    DWORD processId = 0;
    int parent = 0;
    std::string arguments;
    line >> processId >> parent;
    std::getline(line >> std::ws, arguments);
    EXPECT_EQ(processId, process.dwProcessId);
    EXPECT_EQ(process.dwThreadId, process.dwProcessId);
    // Not a child of the starter, which therefore never has to reap it.
    EXPECT_NE(parent, getpid());
    EXPECT_EQ(arguments, "two words|a\"b");

    // The program is not watched: its handles only close.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(CloseHandle(process.hProcess));
    EXPECT_TRUE(CloseHandle(process.hThread));
    EXPECT_FALSE(CloseHandle(process.hProcess));
}

TEST(CreateProcess, AProgramThatCannotRunFailsTheCall) {
    testing_support::TemporaryDirectory folder;
    const std::string plain = folder / "plain";
    std::ofstream(plain) << "not a program\n";
    ::chmod(plain.c_str(), 0600);
    struct Case {
        std::u16string commandLine;
        BOOL inherit;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {Utf16(folder / "missing") + u" -restart", FALSE, 0, ERROR_FILE_NOT_FOUND},
        {u"\"" + Utf16(plain) + u"\"", FALSE, 0, ERROR_ACCESS_DENIED},
        {u"", FALSE, 0, ERROR_INVALID_PARAMETER},
        {u"/bin/true", TRUE, 0, ERROR_NOT_SUPPORTED},
        {u"/bin/true", FALSE, 0x10, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine.begin(), c.commandLine.end()));
        PROCESS_INFORMATION process{};
        EXPECT_FALSE(Launch(c.commandLine, process, c.inherit, c.flags));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(process.hProcess, nullptr);
    }
}

// The process ends with the code while another thread still works, the C streams flushed, and
// no exit handler runs. (Forked, so that the child writes where the test reads.)
TEST(ExitProcessDeathTest, EndsAtOnceWithTheCodeAndFlushedStreams) {
    testing_support::TemporaryDirectory folder;
    const std::string path = folder / "buffered";
    EXPECT_EXIT(
        {
            std::FILE* file = std::fopen(path.c_str(), "w");
            std::fputs("buffered\n", file);
            std::atexit([] { std::fputs("an exit handler ran\n", stderr); });
            std::thread([] { std::this_thread::sleep_for(1h); }).detach();
            win32::ExitProcess(7);
        },
        testing::ExitedWithCode(7), "^$");
    std::ifstream file(path);
    std::string line;
    EXPECT_TRUE(std::getline(file, line));
    EXPECT_EQ(line, "buffered");
}

// What the process's tied children started in their groups ends with it too, as a job object
// ends it on Windows: a forking application's workers do not outlive it. A group of a child that
// was not recorded is none of its children's and stays.
TEST(ExitProcessDeathTest, EndsWhatItsChildrenStartedInTheirGroups) {
    testing_support::AdoptedProcesses adopted;
    testing_support::TemporaryDirectory folder;
    const std::string groups = folder / "groups";
    // The death test reads the process's standard error and its own pipe until no process
    // holds them.
    const auto apart = [] {
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
    };
    EXPECT_EXIT(
        {
            const pid_t application =
                testing_support::StartTiedShell("sleep 60 & sleep 60 & wait", apart);
            const pid_t other = ::fork();
            if (other == 0) {
                ::setpgid(0, 0);
                apart();
                ::execl("/bin/sleep", "sleep", "60", nullptr);
                ::_exit(127);
            }
            ::setpgid(other, other);
            // The shell and its two workers run.
            for (auto deadline = std::chrono::steady_clock::now() + 10s;
                 testing_support::RunningGroupMembers(application).size() < 3 &&
                 std::chrono::steady_clock::now() < deadline;)
                std::this_thread::sleep_for(5ms);
            std::ofstream(groups) << application << ' ' << other << ' '
                                  << testing_support::RunningGroupMembers(application).size()
                                  << '\n';
            win32::ExitProcess(7);
        },
        testing::ExitedWithCode(7), "^$");
    int application = 0;
    int other = 0;
    std::size_t members = 0;
    std::ifstream(groups) >> application >> other >> members;
    ASSERT_GT(application, 0);
    ASSERT_GT(other, 0);
    EXPECT_EQ(members, 3u);
    EXPECT_EQ(testing_support::GroupMembersAfter(application, 5s), std::vector<int>{});
    EXPECT_EQ(testing_support::RunningGroupMembers(other), std::vector<int>{other});
    ::kill(other, SIGKILL);
}

} // namespace
