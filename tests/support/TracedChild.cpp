#include "support/TracedChild.h"

#include <csignal>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

constexpr int notPermitted = 77;

std::string Drain(int fd) {
    std::string all;
    char buffer[256];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(got));
    return all;
}

} // namespace

TracedRun RunTracedChild(const std::function<int()>& body) {
    TracedRun run;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(notPermitted);
        ::raise(SIGSTOP);
        ::_exit(body()); // _exit: the leak checker cannot run under a tracer
    }
    run.processId = child;
    ::close(pipeEnds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) == child && WIFSTOPPED(status))
        ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
    run.standardError = Drain(pipeEnds[0]);
    ::close(pipeEnds[0]);
    run.permitted = WIFEXITED(status) && WEXITSTATUS(status) != notPermitted;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace testing_support
