#include "support/TiedChild.h"

#include "win32/ChildLifetime.h"
#include "win32/internal/ChildJob.h"
#include "win32/internal/ProcessTable.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace testing_support {

int StartTiedShell(const std::string& command, const std::function<void()>& inChild) {
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0)
        return -1;
    pid_t child = 0;
    {
        const win32::ChildLifetimeScope tied;
        child = ::fork();
        if (child == 0) {
            if (inChild)
                inChild();
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
    }
    ::close(started[1]);
    // The child joined its job and its group inside fork(); its end closes at its exec, or
    // before, and the child is recorded only then, when it reads as in them.
    char byte;
    while (child > 0 && ::read(started[0], &byte, 1) < 0) {
    }
    ::close(started[0]);
    if (child > 0)
        win32::RecordServiceChild(static_cast<win32::DWORD>(child));
    return child;
}

bool ChildJobsAvailable() {
    const std::string job = win32::detail::MakeChildJob();
    win32::detail::RemoveChildJob(job, 0);
    return !job.empty();
}

std::vector<std::string> JobsOfThisProcess() {
    std::vector<std::string> jobs;
    // Made beside the others, a new job shows where they are.
    const std::string probe = win32::detail::MakeChildJob();
    if (probe.empty())
        return jobs;
    win32::detail::RemoveChildJob(probe, 0);
    win32::detail::ProcessState self;
    win32::detail::ReadProcessState(static_cast<int>(::getpid()), self);
    const std::string stem =
        "zel-job-" + std::to_string(::getpid()) + "." + std::to_string(self.startTime) + ".";
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(probe).parent_path(), ignored)) {
        if (entry.path().filename().string().starts_with(stem))
            jobs.push_back(entry.path().string());
    }
    return jobs;
}

} // namespace testing_support
