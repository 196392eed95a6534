#include "win32/ProcessSignals.h"

#include "support/SavedSignalHandling.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"
#include "win32/LastError.h"
#include "win32/Process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace win32;
using namespace std::chrono_literals;

constexpr int operatorSignals[] = {SIGHUP, SIGUSR1, SIGUSR2};

std::mutex noticesLock;
std::vector<std::string> notices;
std::vector<std::thread::id> noticeThreads;

void Notice(const char* signalName) {
    std::lock_guard hold(noticesLock);
    notices.emplace_back(signalName);
    noticeThreads.push_back(std::this_thread::get_id());
}

std::size_t NoticeCount() {
    std::lock_guard hold(noticesLock);
    return notices.size();
}

bool WaitForNotices(std::size_t count) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
        if (NoticeCount() >= count)
            return true;
    }
    return false;
}

void SetDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigaction(signal, &action, nullptr);
}

void (*DispositionOf(int signal))(int) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

// Each signal, whose default would end the process, reaches the notice by its name on a thread of
// the stand-in's; the scope's end gives back what was there before.
TEST(OperatorSignalScope, EachSignalReachesTheNoticeByNameAndEndsNothing) {
    const testing_support::SavedSignalHandling saved{SIGHUP, SIGUSR1, SIGUSR2};
    for (int signal : operatorSignals)
        SetDisposition(signal, SIG_DFL);
    SetDisposition(SIGUSR2, SIG_IGN); // a handling from before that must come back
    {
        const OperatorSignalScope scope(Notice);
        for (int signal : operatorSignals) {
            const std::size_t before = NoticeCount();
            raise(signal);
            ASSERT_TRUE(WaitForNotices(before + 1)) << signal;
        }
    }
    std::lock_guard hold(noticesLock);
    EXPECT_EQ(notices, (std::vector<std::string>{"SIGHUP", "SIGUSR1", "SIGUSR2"}));
    for (const std::thread::id& thread : noticeThreads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(DispositionOf(SIGHUP), SIG_DFL);
    EXPECT_EQ(DispositionOf(SIGUSR1), SIG_DFL);
    EXPECT_EQ(DispositionOf(SIGUSR2), SIG_IGN);
}

// A write that a signal would end the process for fails instead, with the error a Windows write
// gives, and the process goes on (in a child of the test, which the failure must not end).
TEST(IgnoreWriteSignalsDeathTest, AWriteThatASignalWouldEndFailsAndTheProcessGoesOn) {
    testing_support::TemporaryDirectory folder;
    const std::string path = folder / "limited";
    struct Case {
        const char* what;
        // Runs in the child after IgnoreWriteSignals: what the write gave.
        std::function<std::string()> write;
        const char* outcome;
    } cases[] = {
        {"a pipe nobody reads any more",
         [] {
             int ends[2];
             if (::pipe(ends) != 0)
                 return std::string("no pipe");
             ::close(ends[0]);
             const ssize_t written = ::write(ends[1], "line\n", 5);
             return written < 0 && errno == EPIPE ? std::string("EPIPE") : std::string("written");
         },
         "EPIPE"},
        {"a file beyond the file-size limit",
         [&] {
             const rlimit limit{4096, 4096};
             ::setrlimit(RLIMIT_FSIZE, &limit);
             HANDLE file =
                 CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             const std::string bytes(3 * 4096, 'x');
             DWORD written = 0;
             const BOOL wrote =
                 WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
             const DWORD error = GetLastError();
             CloseHandle(file);
             return wrote ? std::string("written") : "error " + std::to_string(error);
         },
         "error 112"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                IgnoreWriteSignals();
                std::fprintf(stderr, "[%s]", c.write().c_str());
                std::fflush(stderr);
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), std::string("\\[") + c.outcome + "\\]");
    }
}

// What the process ignores, handles or blocks does not pass to a program it starts, which begins
// with the default handling and nothing blocked (dispositions set to be ignored and the mask
// would otherwise pass through exec).
TEST(IgnoreWriteSignals, AProgramStartedBeginsWithTheDefaultHandling) {
    const testing_support::SavedSignalHandling saved{SIGPIPE, SIGXFSZ, SIGHUP, SIGUSR1, SIGUSR2};
    IgnoreWriteSignals();
    const OperatorSignalScope scope(Notice);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);

    testing_support::TemporaryDirectory folder;
    const std::string output = folder / "signals";
    const std::string script = "grep -E '^Sig(Blk|Ign)' /proc/self/status > " + output +
                               ".new; mv " + output + ".new " + output;
    std::u16string commandLine =
        u"/bin/sh -c \"" + std::u16string(script.begin(), script.end()) + u"\"";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(started) << GetLastError();
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::string text;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         text.empty() && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(5ms)) {
        std::ifstream file(output);
        std::getline(file, text, '\0');
    }
    EXPECT_EQ(text, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

} // namespace
