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

// Waits until the daemon is in `session` and, when asked, leads its group (it sets its group
// itself, after its fork).
bool Settles(pid_t daemon, int session, bool ownGroup) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (::getsid(daemon) == session && (!ownGroup || ::getpgid(daemon) == daemon))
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

DaemonInSession::DaemonInSession(bool ownGroup) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        failure_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const pid_t leader = ::fork();
    if (leader == 0) {
        if (::setsid() < 0)
            ::_exit(1);
        const pid_t daemon = ::fork();
        if (daemon == 0) {
            if (ownGroup && ::setpgid(0, 0) != 0)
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
    if (leader > 0 && daemon > 0 && Settles(daemon, leader, ownGroup)) {
        daemon_ = daemon;
        session_ = leader;
        group_ = ::getpgid(daemon);
        return;
    }
    if (daemon > 0)
        End(daemon);
    failure_ = leader < 0 ? std::string("fork: ") + std::strerror(errno)
                          : "the daemon did not settle in a session of its own";
}

DaemonInSession::~DaemonInSession() {
    if (daemon_ > 0)
        End(daemon_);
}

} // namespace testing_support
