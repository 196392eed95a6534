#include "win32/internal/DetachedProcess.h"

#include "win32/ErrorCodes.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/ServiceRuntime.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace win32::detail {

namespace {

// Between fork and exec only async-signal-safe calls are made.
[[noreturn]] void Abandon(int reportFd, OperationFamily family) {
    WriteStartReport(reportFd, Win32ErrorFromErrno(errno, family));
    ::_exit(127);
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
    // Dispositions and the mask would pass through exec: the starter may ignore SIGPIPE or
    // block what the service must receive.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(image, argv, envp);
    Abandon(reportFd, OperationFamily::File);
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

    const pid_t middle = ::fork();
    if (middle < 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Process);
    if (middle == 0) {
        const pid_t service = ::fork();
        if (service < 0)
            Abandon(reportFd, OperationFamily::Process);
        if (service > 0)
            ::_exit(0);
        ExecuteDetached(image.c_str(), argv, envp.data(), outputPath.c_str(), reportFd);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return ERROR_SUCCESS;
}

} // namespace win32::detail
