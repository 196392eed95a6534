#include "win32/internal/ServiceChildJobs.h"

#include "win32/internal/ChildJob.h"
#include "win32/internal/ProcessTable.h"
#include "win32/internal/SmallFiles.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace win32::detail {

namespace {

constexpr std::string_view jobsMagic = "ZELJOB 1";
constexpr char jobsFileName[] = "/jobs";
// What a killed process holds is given back at once; one stuck in the kernel may take longer,
// and its job is removed at a later look.
constexpr unsigned jobEmptyingWait = 2000;

struct OwnChild {
    int processId = 0;
    std::uint64_t startTime = 0;
    std::string job; // "" when it has none
    bool ended = false;
};

// A job a scope made and no child was recorded in yet, with the thread that forks into it: until
// that thread's spawn has returned, its child may not have joined, and the empty job is no
// leftover.
struct UnclaimedJob {
    std::string job;
    std::thread::id maker;
};

// The service's own threads may spawn at the same time.
std::mutex childrenLock;
std::string recordingFolder; // empty while not recording
std::vector<OwnChild> children;
std::vector<UnclaimedJob> unclaimedJobs;

// Whether `processId` is a child of this process that was not reaped: its id, and the id of
// the group it leads, cannot have been given to another process.
bool IsUnreapedChild(int processId) {
    siginfo_t ended{};
    return ::waitid(P_PID, static_cast<id_t>(processId), &ended,
                    WEXITED | WSTOPPED | WCONTINUED | WNOHANG | WNOWAIT) == 0;
}

bool HasEnded(const OwnChild& child) {
    ProcessState state;
    return !ReadProcessState(child.processId, state) || state.startTime != child.startTime;
}

// Whether a child with a job runs outside it: moved by root, or its joining failed. Its job does
// not reach it then.
bool LeftItsJob(const OwnChild& child) {
    return !child.job.empty() && !HasEnded(child) && ChildJobOf(child.processId) != child.job;
}

// Under the lock: removes the empty unclaimed jobs that the calling thread made; a thread's
// spawns come one after another, so each of those is an earlier spawn's that ended (one that
// failed, or whose child ended at once).
void RemoveOwnThreadsUnclaimedJobs() {
    std::erase_if(unclaimedJobs, [](const UnclaimedJob& unclaimed) {
        return unclaimed.maker == std::this_thread::get_id() && RemoveChildJob(unclaimed.job, 0);
    });
}

// Ends a child that has no job: the child with what descends from it, and its group while the
// child holds the group's id, or else at once after it was reaped (the id of a group with a
// member left stays taken, that of an empty one is not given out again at once).
void EndWithoutJob(const OwnChild& child, bool evenIfReaped) {
    const bool groupIsTheChilds = evenIfReaped || IsUnreapedChild(child.processId);
    KillProcessTree(child.processId, child.startTime);
    if (groupIsTheChilds)
        ::kill(-child.processId, SIGKILL);
}

// Under the lock: the record of the jobs of the children, when recording.
void WriteRecord() {
    if (recordingFolder.empty())
        return;
    std::vector<std::string> jobs;
    for (const OwnChild& child : children) {
        if (!child.job.empty())
            jobs.push_back(child.job);
    }
    WriteRecordedJobs(recordingFolder, jobs);
}

// Under the lock: drops the children that no longer need their entry, removing their jobs
// where they are empty, and the unclaimed jobs that are empty.
void DropFinished() {
    std::erase_if(children, [](const OwnChild& child) {
        return child.job.empty() ? HasEnded(child) : RemoveChildJob(child.job, 0);
    });
}

// Removes the jobs that are empty, waiting up to `wait` for those of the children that were
// ended to empty, and forgets what they held.
void RemoveEmptiedJobs(unsigned wait) {
    std::lock_guard hold(childrenLock);
    std::erase_if(children, [&](const OwnChild& child) {
        return !child.job.empty() && RemoveChildJob(child.job, child.ended ? wait : 0);
    });
    std::erase_if(unclaimedJobs,
                  [](const UnclaimedJob& unclaimed) { return RemoveChildJob(unclaimed.job, 0); });
}

} // namespace

std::vector<std::string> ReadRecordedJobs(const std::string& folder) {
    std::vector<std::string> jobs;
    std::string content;
    if (!ReadSmallFile(folder + jobsFileName, content))
        return jobs;
    std::istringstream lines(content);
    std::string magic, boot;
    if (!std::getline(lines, magic) || magic != jobsMagic || !std::getline(lines, boot) ||
        boot != BootId())
        return jobs;
    for (std::string job; std::getline(lines, job);) {
        if (!job.empty())
            jobs.push_back(job);
    }
    return jobs;
}

std::uint32_t WriteRecordedJobs(const std::string& folder, const std::vector<std::string>& jobs) {
    std::string text = std::string(jobsMagic) + '\n' + BootId() + '\n';
    for (const std::string& job : jobs)
        text += job + '\n';
    return ReplaceSmallFile(folder + jobsFileName, text, 0600);
}

void KeepUnclaimedJob(const std::string& job) {
    std::lock_guard hold(childrenLock);
    // A spawn that keeps failing (a missing program, retried) would otherwise leave a job each
    // time.
    RemoveOwnThreadsUnclaimedJobs();
    if (job.empty())
        return;
    // A process that returns from main or calls exit() leaves no job behind.
    static const bool removedAtExit = std::atexit([] { RemoveEmptiedJobs(jobEmptyingWait); }) == 0;
    static_cast<void>(removedAtExit);
    unclaimedJobs.push_back({job, std::this_thread::get_id()});
}

void BeginRecordingChildJobs(const std::string& folder) {
    std::lock_guard hold(childrenLock);
    recordingFolder = folder;
}

void EndRecordingChildJobs() {
    {
        std::lock_guard hold(childrenLock);
        if (!recordingFolder.empty())
            ForgetChildJobs(recordingFolder);
        recordingFolder.clear();
    }
    RemoveEmptiedJobs(jobEmptyingWait);
}

void RecordChild(int processId, const std::string& scopeJob) {
    ProcessState state;
    if (processId <= 0 || !ReadProcessState(processId, state))
        return;
    std::string job = ChildJobOf(processId);
    if (job.empty())
        job = scopeJob;
    std::lock_guard hold(childrenLock);
    DropFinished();
    RemoveOwnThreadsUnclaimedJobs();
    if (const auto claimed = std::ranges::find(unclaimedJobs, job, &UnclaimedJob::job);
        !job.empty() && claimed != unclaimedJobs.end())
        unclaimedJobs.erase(claimed);
    else
        job.clear(); // a group of the account's that no scope made is no job of the child's
    const bool known = std::ranges::any_of(children, [&](const OwnChild& child) {
        return child.processId == processId && child.startTime == state.startTime;
    });
    if (known || (job.empty() && state.group != processId))
        return;
    children.push_back({processId, state.startTime, job});
    WriteRecord();
}

bool EndChild(int processId) {
    OwnChild child;
    {
        std::lock_guard hold(childrenLock);
        const auto found =
            std::ranges::find_if(children.rbegin(), children.rend(), [&](const OwnChild& recorded) {
                return recorded.processId == processId;
            });
        if (found == children.rend())
            return false;
        child = *found;
    }
    if (child.job.empty()) {
        EndWithoutJob(child, true);
        return true;
    }
    // The tree first: ended first, the job's members could no longer show the descent of what
    // the child started outside it.
    const bool outside = LeftItsJob(child);
    if (outside)
        EndWithoutJob(child, true);
    return EndChildJob(child.job) || outside;
}

void EndOwnChildren() {
    std::vector<OwnChild> ended;
    std::vector<std::string> jobs;
    {
        std::lock_guard hold(childrenLock);
        ended = children;
        for (const UnclaimedJob& unclaimed : unclaimedJobs)
            jobs.push_back(unclaimed.job);
    }
    for (const OwnChild& child : ended) {
        if (!child.job.empty())
            jobs.push_back(child.job);
        if (child.job.empty() || LeftItsJob(child))
            EndWithoutJob(child, false);
    }
    for (const std::string& job : jobs)
        EndChildJob(job);
    for (const std::string& job : jobs)
        RemoveChildJob(job, jobEmptyingWait);
}

void EndRecordedChildJobs(const std::string& folder, const ProcessStamp& ended) {
    if (ended.processId <= 0 || ended.bootId != BootId() || IsProcessRunning(ended))
        return;
    std::vector<std::string> jobs = ReadRecordedJobs(folder);
    // A name that the ended process did not make is not its job, whatever else it is.
    std::erase_if(jobs, [&](const std::string& job) {
        return !IsChildJobOf(job, ended.processId, ended.startTime);
    });
    for (const std::string& job : jobs)
        EndChildJob(job);
    for (const std::string& job : jobs)
        RemoveChildJob(job, jobEmptyingWait);
}

void ForgetChildJobs(const std::string& folder) {
    ::unlink((folder + jobsFileName).c_str());
}

} // namespace win32::detail
