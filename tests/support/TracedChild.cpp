#include "support/TracedChild.h"

#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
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
    return RunTracedChild(body, nullptr);
}

std::string SystemCallExit::TextAt(long address) const {
    std::string text;
    char buffer[256];
    for (;;) {
        iovec local{buffer, sizeof buffer};
        iovec remote{reinterpret_cast<void*>(address + static_cast<long>(text.size())),
                     sizeof buffer};
        ssize_t got = ::process_vm_readv(processId, &local, 1, &remote, 1, 0);
        if (got <= 0)
            return text;
        std::string_view piece(buffer, static_cast<std::size_t>(got));
        std::size_t end = piece.find('\0');
        text.append(piece.substr(0, end));
        if (end != std::string_view::npos)
            return text;
    }
}

TracedRun RunTracedChild(const std::function<int()>& body,
                         const std::function<void(const SystemCallExit&)>& onExit) {
    TracedRun run;
#if !defined(__x86_64__)
    if (onExit)
        return run; // the registers below are x86-64's
#endif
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
    bool first = true;
    bool inCall = false; // system-call stops alternate between entry and exit
    while (::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        if (!onExit) {
            ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
            continue;
        }
        int signal = 0;
        if (first) {
            ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD);
            first = false;
        } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            inCall = !inCall;
#if defined(__x86_64__)
            if (!inCall) {
                user_regs_struct registers{};
                ::ptrace(PTRACE_GETREGS, child, nullptr, &registers);
                SystemCallExit call{
                    child,
                    static_cast<long>(registers.orig_rax),
                    {static_cast<long>(registers.rdi), static_cast<long>(registers.rsi),
                     static_cast<long>(registers.rdx), static_cast<long>(registers.r10),
                     static_cast<long>(registers.r8), static_cast<long>(registers.r9)},
                    static_cast<long>(registers.rax)};
                onExit(call);
            }
#endif
        } else {
            signal = WSTOPSIG(status); // the child's own signals go on to it
        }
        ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(long{signal}));
    }
    run.standardError = Drain(pipeEnds[0]);
    ::close(pipeEnds[0]);
    run.permitted = WIFEXITED(status) && WEXITSTATUS(status) != notPermitted;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace testing_support
