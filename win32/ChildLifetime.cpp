#include "win32/ChildLifetime.h"

#include "win32/internal/ChildJob.h"
#include "win32/internal/ServiceChildJobs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace win32 {

namespace {

// Of the thread that forks; a forked child is a copy of that thread, so it reads them too.
thread_local bool tyingChildren = false;
thread_local pid_t tyingProcess = 0;
thread_local int jobEntrance = -1; // -1 when the scope has no job
// The job of the thread's last scope, for the child forked in it, recorded during the scope or
// after it.
thread_local std::string lastScopeJob;

// Runs in every child that fork() makes, between the fork and whatever the child does next;
// only async-signal-safe calls.
void TieForkedChild() {
    if (!tyingChildren)
        return;
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before the signal was set can no longer send it.
    if (::getppid() != tyingProcess)
        ::_exit(127);
    if (jobEntrance >= 0)
        detail::JoinChildJob(jobEntrance);
}

} // namespace

ChildLifetimeScope::ChildLifetimeScope() {
    static std::once_flag installed;
    std::call_once(installed, [] { ::pthread_atfork(nullptr, nullptr, TieForkedChild); });
    tyingProcess = ::getpid();
    tyingChildren = true;
    std::string job = detail::MakeChildJob();
    jobEntrance = detail::OpenChildJobEntrance(job);
    if (jobEntrance < 0) {
        detail::RemoveChildJob(job, 0);
        job.clear();
    }
    detail::KeepUnclaimedJob(job);
    lastScopeJob = std::move(job);
}

ChildLifetimeScope::~ChildLifetimeScope() {
    tyingChildren = false;
    if (jobEntrance >= 0)
        ::close(jobEntrance);
    jobEntrance = -1;
}

void RecordServiceChild(DWORD processId) {
    detail::RecordChild(static_cast<int>(processId), lastScopeJob);
}

bool EndServiceChild(DWORD processId) {
    return detail::EndChild(static_cast<int>(processId));
}

bool WaitForChildEnd(DWORD processId, DWORD milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        siginfo_t ended{};
        // WNOWAIT leaves the ended child to be waited for by whoever owns it.
        if (::waitid(P_PID, static_cast<id_t>(processId), &ended, WEXITED | WNOHANG | WNOWAIT) !=
            0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (ended.si_pid != 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace win32
