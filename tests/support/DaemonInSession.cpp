#include "support/DaemonInSession.h"

#include "support/AdoptedProcesses.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

constexpr int attempts = 2000;
constexpr char lastIdFile[] = "/proc/sys/kernel/ns_last_pid";

// Makes `next` the id the kernel gives the next process, unless another forks first. Only
// async-signal-safe calls: the forked session leader uses it too.
bool GiveNextId(const char* previousText, std::size_t length) {
    const int file = ::open(lastIdFile, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = ::write(file, previousText, length) == static_cast<ssize_t>(length);
    ::close(file);
    return written;
}

// Waits until the daemon is in `session` and, when asked, leads `group` (it sets its group
// itself, after its fork).
bool Settles(pid_t daemon, int session, int group) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (::getsid(daemon) == session && (group == 0 || ::getpgid(daemon) == group))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void End(pid_t process) {
    ::kill(process, SIGKILL);
    AdoptedProcesses::WaitForExit(process, std::chrono::seconds(5));
}

} // namespace

DaemonInSession::DaemonInSession(int session, int group) {
    const std::string sessionText = std::to_string(session - 1);
    const std::string groupText = std::to_string(group - 1);
    if (::access(lastIdFile, W_OK) != 0) {
        unsupported_ = true;
        failure_ = std::string(lastIdFile) + " is not writable here";
        return;
    }
    for (int attempt = 0; attempt < attempts && daemon_ == 0; ++attempt) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            break;
        if (!GiveNextId(sessionText.data(), sessionText.size())) {
            unsupported_ = true;
            failure_ = std::string(lastIdFile) + " cannot be written: " + std::strerror(errno);
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        const pid_t leader = ::fork();
        if (leader == 0) {
            if (::getpid() != session || ::setsid() < 0)
                ::_exit(1);
            if (group != 0 && !GiveNextId(groupText.data(), groupText.size()))
                ::_exit(1);
            const pid_t daemon = ::fork();
            if (daemon == 0) {
                if (group != 0 && (::getpid() != group || ::setpgid(0, 0) != 0))
                    ::_exit(1);
                ::execl("/bin/sleep", "sleep", "60", nullptr);
                ::_exit(127);
            }
            [[maybe_unused]] const ssize_t told = ::write(report[1], &daemon, sizeof daemon);
            ::_exit(0);
        }
        ::close(report[1]);
        pid_t daemon = 0;
        if (leader > 0) {
            while (::waitpid(leader, nullptr, 0) < 0 && errno == EINTR) {
            }
            if (::read(report[0], &daemon, sizeof daemon) != sizeof daemon)
                daemon = 0;
        }
        ::close(report[0]);
        if (leader == session && daemon > 0 && (group == 0 || daemon == group) &&
            Settles(daemon, session, group))
            daemon_ = daemon;
        else if (daemon > 0)
            End(daemon);
    }
    if (daemon_ == 0 && failure_.empty())
        failure_ = "session " + std::to_string(session) + (group ? " group " : "") +
                   (group ? std::to_string(group) : "") + " went to other processes " +
                   std::to_string(attempts) + " times";
}

DaemonInSession::~DaemonInSession() {
    if (daemon_ > 0)
        End(daemon_);
}

} // namespace testing_support
