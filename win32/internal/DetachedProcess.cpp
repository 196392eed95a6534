#include "win32/internal/DetachedProcess.h"

#include "win32/ErrorCodes.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/ServiceRuntime.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace win32::detail {

namespace {

constexpr char processIdTag = 'P';

[[noreturn]] void Abandon(int reportFd, OperationFamily family) {
    WriteStartReport(reportFd, Win32ErrorFromErrno(errno, family));
    ::_exit(127);
}

// Dispositions and the mask would pass through exec: the starter may ignore SIGPIPE or block
// what the program must receive.
void RestoreDefaultSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SendProcessId(int reportFd, pid_t processId) {
    char message[1 + sizeof processId] = {processIdTag};
    std::memcpy(message + 1, &processId, sizeof processId);
    ::send(reportFd, message, sizeof message, MSG_NOSIGNAL);
}

// Forks the program off through a middle child that ends at once, and calls `execute` in it,
// which does not return. The middle child tells the program's id on `reportFd` when
// `tellProcessId` is set.
template <typename Execute>
std::uint32_t ForkGrandchild(int reportFd, bool tellProcessId, Execute execute) {
    const pid_t middle = ::fork();
    if (middle < 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Process);
    if (middle == 0) {
        const pid_t program = ::fork();
        if (program < 0)
            Abandon(reportFd, OperationFamily::Process);
        if (program > 0) {
            if (tellProcessId)
                SendProcessId(reportFd, program);
            ::_exit(0);
        }
        execute();
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return ERROR_SUCCESS;
}

[[noreturn]] void ExecuteDetached(const char* image, char* const* argv, char* const* envp,
                                  const char* outputPath, int reportFd) {
    ::setsid();
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = ::open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (input < 0 || output < 0)
        Abandon(reportFd, OperationFamily::File);
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(output, STDERR_FILENO) < 0 || ::fcntl(reportFd, F_SETFD, 0) != 0 ||
        ::chdir("/") != 0)
        Abandon(reportFd, OperationFamily::Process);
    RestoreDefaultSignals();
    ::execve(image, argv, envp);
    Abandon(reportFd, OperationFamily::File);
}

// Reads the launch's messages until the report socket closes, which the program's exec does:
// its id from the middle child, then a failure code only when it could not run.
std::uint32_t ReadLaunchReport(int fd, int& processId) {
    char messages[2 * (1 + sizeof(std::uint32_t))];
    std::size_t filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd, messages + filled, sizeof messages - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // The two may arrive in either order; without the id the middle child died first.
    bool told = false;
    std::uint32_t failure = ERROR_SUCCESS;
    for (std::size_t at = 0; at + 1 + sizeof failure <= filled; at += 1 + sizeof failure) {
        std::uint32_t value;
        std::memcpy(&value, messages + at + 1, sizeof value);
        if (messages[at] == processIdTag) {
            processId = static_cast<int>(value);
            told = true;
        } else {
            failure = value == ERROR_SUCCESS ? ERROR_GEN_FAILURE : value;
        }
    }
    return failure != ERROR_SUCCESS ? failure : told ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

} // namespace

std::uint32_t StartDetachedProcess(const std::string& image,
                                   const std::vector<std::string>& environment,
                                   const std::string& outputPath, int reportFd) {
    char* const argv[] = {const_cast<char*>(image.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    return ForkGrandchild(reportFd, false, [&] {
        ExecuteDetached(image.c_str(), argv, envp.data(), outputPath.c_str(), reportFd);
    });
}

std::uint32_t LaunchDetachedProgram(const std::vector<std::string>& arguments, int& processId) {
    if (arguments.empty())
        return ERROR_INVALID_PARAMETER;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, report) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Process);
    // The program's exec closes its end of the report, as it closes every descriptor of ours.
    std::uint32_t code = ForkGrandchild(report[1], true, [&] {
        RestoreDefaultSignals();
        ::execve(argv[0], argv.data(), environ);
        Abandon(report[1], OperationFamily::File);
    });
    ::close(report[1]);
    if (code == ERROR_SUCCESS)
        code = ReadLaunchReport(report[0], processId);
    ::close(report[0]);
    return code;
}

} // namespace win32::detail
