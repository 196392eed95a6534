#include "support/HeldExit.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

// The tracing process: only system calls between its fork and its end, since the test process
// that forked it runs threads.
[[noreturn]] void Trace(int processId, int report, int release) {
    if (::ptrace(PTRACE_SEIZE, processId, nullptr,
                 reinterpret_cast<void*>(long{PTRACE_O_TRACEEXIT})) != 0)
        ::_exit(1);
    [[maybe_unused]] ssize_t ignored = ::write(report, "A", 1);
    int status = 0;
    while (::waitpid(processId, &status, __WALL) == processId && WIFSTOPPED(status)) {
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            ignored = ::write(report, "H", 1);
            char byte;
            while (::read(release, &byte, 1) < 0 && errno == EINTR) {
            }
            ::ptrace(PTRACE_DETACH, processId, nullptr, nullptr);
            ::_exit(0);
        }
        // Its own signals go on to it; other stops (a group stop) only resume it.
        const int signal = status >> 16 == 0 ? WSTOPSIG(status) : 0;
        ::ptrace(PTRACE_CONT, processId, nullptr, reinterpret_cast<void*>(long{signal}));
    }
    ::_exit(0);
}

} // namespace

HeldExit::HeldExit(int processId) {
    int report[2];
    int release[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return;
    }
    tracer_ = ::fork();
    if (tracer_ == 0) {
        // Its own copy of the release's writing end would keep the release from ever coming.
        ::close(report[0]);
        ::close(release[1]);
        Trace(processId, report[1], release[0]);
    }
    ::close(report[1]);
    ::close(release[0]);
    report_ = report[0];
    release_ = release[1];
    char answer = 0;
    while (tracer_ > 0 && ::read(report_, &answer, 1) < 0 && errno == EINTR) {
    }
    permitted_ = answer == 'A';
}

HeldExit::~HeldExit() {
    Release();
    if (report_ >= 0)
        ::close(report_);
    // A tracer that still waits for the process's end would wait on after the test; its end
    // lets the process go on as if it was never traced.
    if (tracer_ > 0)
        ::kill(tracer_, SIGKILL);
    while (tracer_ > 0 && ::waitpid(tracer_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool HeldExit::WaitUntilHeld(std::chrono::milliseconds timeout) {
    if (held_)
        return true;
    if (!permitted_)
        return false;
    pollfd waiting{report_, POLLIN, 0};
    char answer = 0;
    held_ = ::poll(&waiting, 1, static_cast<int>(timeout.count())) == 1 &&
            ::read(report_, &answer, 1) == 1 && answer == 'H';
    return held_;
}

void HeldExit::Release() {
    if (release_ >= 0)
        ::close(release_);
    release_ = -1;
}

} // namespace testing_support
