#include "support/PidNamespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

// The exit code of `process`, 2 when it did not exit.
int ExitCode(pid_t process) {
    int status = 0;
    return process > 0 && ::waitpid(process, &status, 0) == process && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : 2;
}

} // namespace

int RunInOwnPidNamespace(const std::function<int()>& body) {
    const pid_t outer = ::fork();
    if (outer != 0)
        return ExitCode(outer);
    // The mounts made below stay in this process's own mount namespace.
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        ::_exit(NoPidNamespace);
    // The namespace's first process is the next child.
    const pid_t init = ::fork();
    if (init == 0) {
        if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            ::_exit(NoPidNamespace);
        ::_exit(body());
    }
    ::_exit(ExitCode(init));
}

} // namespace testing_support
