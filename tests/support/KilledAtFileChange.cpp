#include "support/KilledAtFileChange.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace {

constexpr int notPermitted = 77;

#if defined(__x86_64__)
// The calls that change names on disk, besides opens that may create a file.
constexpr std::uint32_t nameChanges[] = {
    SYS_mkdir,    SYS_mkdirat,   SYS_rmdir, SYS_unlink,  SYS_unlinkat, SYS_rename,
    SYS_renameat, SYS_renameat2, SYS_link,  SYS_linkat,  SYS_symlink,  SYS_symlinkat,
    SYS_mknod,    SYS_mknodat,   SYS_creat, SYS_openat2,
};

constexpr std::uint32_t ArgumentOffset(int index) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index); // low half
}

// Stops the child for the tracer at each of those calls, before the kernel carries it out, and
// lets every other call go by without a stop. openat2 takes its flags from memory: the tracer
// looks at them.
bool FilterNameChanges() {
    std::vector<sock_filter> program;
    const auto jump = [&](std::uint16_t code, std::uint32_t value, std::size_t taken,
                          std::size_t notTaken) {
        const std::size_t here = program.size();
        program.push_back(BPF_JUMP(code, value, static_cast<std::uint8_t>(taken - here - 1),
                                   static_cast<std::uint8_t>(notTaken - here - 1)));
    };
    constexpr std::size_t count = std::size(nameChanges);
    // The checks, the two flag tests, and the answers; jumps only go forward.
    const std::size_t openFlags = 6 + count;
    const std::size_t openatFlags = openFlags + 2;
    const std::size_t trace = openatFlags + 2;
    const std::size_t allow = trace + 1;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 2, allow);
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (std::uint32_t number : nameChanges)
        jump(BPF_JMP | BPF_JEQ | BPF_K, number, trace, program.size() + 1);
    jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, openFlags, program.size() + 1);
    jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, openatFlags, program.size() + 1);
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentOffset(1)));
    jump(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, trace, allow);
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentOffset(2)));
    jump(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, trace, allow);
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// Whether an openat2 call may create a file, by the flags in the child's memory.
bool OpenHowCreates(pid_t thread, std::uint64_t address) {
    open_how how{};
    iovec local{&how, sizeof how};
    iovec remote{reinterpret_cast<void*>(address), sizeof how};
    return ::process_vm_readv(thread, &local, 1, &remote, 1, 0) != sizeof how ||
           (how.flags & O_CREAT) != 0;
}
#endif

} // namespace

FileChangeRun RunKilledAtFileChange(const std::function<int()>& body, int killAt) {
    FileChangeRun run;
#if defined(__x86_64__)
    const pid_t child = ::fork();
    if (child == 0) {
        // A group of its own: the waits below take its threads and nothing else of this process.
        ::setpgid(0, 0);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0)
            ::dup2(nowhere, STDOUT_FILENO);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || !FilterNameChanges())
            ::_exit(notPermitted);
        ::raise(SIGSTOP);
        ::_exit(body()); // _exit: the leak checker cannot run under a tracer
    }
    if (child < 0)
        return run;
    ::setpgid(child, child);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
        ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                 PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL) != 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return run;
    }
    run.permitted = true;
    ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
    for (;;) {
        const pid_t thread = ::waitpid(-child, &status, __WALL);
        if (thread < 0) {
            if (errno == EINTR)
                continue;
            break; // every thread has ended
        }
        if (!WIFSTOPPED(status)) {
            if (thread == child && WIFEXITED(status))
                run.exitCode = WEXITSTATUS(status);
            continue;
        }
        int signal = 0;
        const int event = status >> 16;
        if (event == PTRACE_EVENT_SECCOMP) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, thread, sizeof info, &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_SECCOMP &&
                (info.seccomp.nr != SYS_openat2 || OpenHowCreates(thread, info.seccomp.args[2])) &&
                ++run.changes == killAt) {
                ::kill(child, SIGKILL);
                run.killed = true;
            }
        } else if (event == 0 && WSTOPSIG(status) != SIGSTOP) {
            // The child's own signals go on to it; a new thread's first stop and the clone
            // events do not.
            signal = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, thread, nullptr, reinterpret_cast<void*>(long{signal}));
    }
#else
    (void)body;
    (void)killAt;
#endif
    return run;
}

} // namespace testing_support
