#include "win32/StandardStreams.h"

#include "win32/ProcessSignals.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::atomic<bool> hangUpNoticed{false};

void Notice(const char*) {
    hangUpNoticed = true;
}

// What the descriptor `number` names, as /proc shows it.
std::string Target(int number) {
    char target[PATH_MAX];
    const std::string entry = "/proc/self/fd/" + std::to_string(number);
    const ssize_t length = ::readlink(entry.c_str(), target, sizeof target - 1);
    return length < 0 ? "closed" : std::string(target, static_cast<std::size_t>(length));
}

// Started with standard input and output closed (in a child of the test): both are the null
// device, and the pipes the program makes next, a signal watcher's, get numbers of their own, so a
// console line written to standard output ends up in none of them. Before, it went into the
// watcher's wake-up pipe, which ended the watcher, and the next SIGHUP ended the process.
TEST(OpenClosedStandardStreamsDeathTest, AClosedStreamIsTheNullDeviceAndNoPipeTakesItsNumber) {
    EXPECT_EXIT(
        {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
            win32::OpenClosedStandardStreams();
            {
                const win32::OperatorSignalScope scope(Notice);
                [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "a line\n", 7);
                std::this_thread::sleep_for(50ms); // time for a watcher that would end
                ::raise(SIGHUP);
                for (int waited = 0; !hangUpNoticed && waited < 10000; ++waited)
                    std::this_thread::sleep_for(1ms);
            }
            std::fprintf(stderr, "[%s %s %s]", Target(STDIN_FILENO).c_str(),
                         Target(STDOUT_FILENO).c_str(), hangUpNoticed ? "noticed" : "unnoticed");
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "\\[/dev/null /dev/null noticed\\]");
}

// Open streams are left as they are.
TEST(OpenClosedStandardStreams, LeavesOpenStreamsAlone) {
    const std::string before[] = {Target(0), Target(1), Target(2)};
    win32::OpenClosedStandardStreams();
    for (int stream = 0; stream <= 2; ++stream)
        EXPECT_EQ(Target(stream), before[stream]) << stream;
}

} // namespace
