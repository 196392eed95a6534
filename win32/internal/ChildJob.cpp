#include "win32/internal/ChildJob.h"

#include "win32/internal/DescriptorIO.h"
#include "win32/internal/ProcessTable.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>

namespace win32::detail {

namespace {

constexpr std::string_view jobPrefix = "zel-job-";

std::atomic<bool> jobsDisabled{false};

// A job waits empty from its making until its child joins, and the maker's id in its name means
// nothing in another pid namespace, where a process that shares the control group may run: a
// job made there counts as abandoned only once it was made this long ago (by its folder's time).
constexpr std::time_t abandonedAfterSeconds = 60;

// Where cgroup v2 is mounted, and which of its groups that mount shows at its top ("/" but in a
// mount of a part of the hierarchy).
struct ControlGroupMount {
    std::string folder;
    std::string top;
};

// mountinfo writes a blank, a tab, a newline and a backslash in a name as octal escapes.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size()) {
            const std::string digits = field.substr(at + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                at += 3;
                continue;
            }
        }
        text.push_back(field[at]);
    }
    return text;
}

ControlGroupMount FindMount() {
    // Read a line at a time: a host with many mounts has a long table.
    std::ifstream lines("/proc/self/mountinfo");
    for (std::string line; std::getline(lines, line);) {
        // "id parent major:minor top folder options [optional...] - type source ..."
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0)
            continue;
        std::istringstream fields(line.substr(0, separator));
        std::string id, parent, device, top, folder;
        if (fields >> id >> parent >> device >> top >> folder)
            return {Unescaped(folder), Unescaped(top)};
    }
    return {};
}

const ControlGroupMount& Mount() {
    static const ControlGroupMount mount = FindMount();
    return mount;
}

// The pid namespace of this process (its inode), in which its id and those in its jobs' names
// count; 0 when it cannot be read. Read each time: a child forked after an unshare is in another
// than its parent.
unsigned long long PidNamespace() {
    struct stat link {};
    return ::stat("/proc/self/ns/pid", &link) == 0 ? static_cast<unsigned long long>(link.st_ino)
                                                   : 0ULL;
}

// The folder of the control group of `processId` (0: the caller), "" when it is not under the
// mount.
std::string ControlGroupFolder(int processId) {
    const ControlGroupMount& mount = Mount();
    if (mount.folder.empty())
        return {};
    std::ifstream lines(processId == 0 ? std::string("/proc/self/cgroup")
                                       : "/proc/" + std::to_string(processId) + "/cgroup");
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 3, "0::") != 0)
            continue;
        std::string path = line.substr(3);
        if (mount.top != "/") {
            if (path.compare(0, mount.top.size(), mount.top) != 0 ||
                (path.size() > mount.top.size() && path[mount.top.size()] != '/'))
                return {};
            path.erase(0, mount.top.size());
        }
        // A process in a group that was removed shows "(deleted)" after its name.
        if (path.find(" (deleted)") != std::string::npos)
            return {};
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        return mount.folder + path;
    }
    return {};
}

// The job's folder opened as a control group's, whose last name is a job's; -1 otherwise.
Descriptor OpenJobFolder(const std::string& job) {
    const std::size_t nameStart = job.rfind('/');
    if (nameStart == std::string::npos || job.compare(nameStart + 1, jobPrefix.size(), jobPrefix)) {
        errno = EINVAL;
        return Descriptor();
    }
    Descriptor folder(::open(job.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statfs system {};
    if (folder.Get() < 0 || ::fstatfs(folder.Get(), &system) != 0)
        return Descriptor();
    if (system.f_type != CGROUP2_SUPER_MAGIC) {
        errno = EINVAL;
        return Descriptor();
    }
    return folder;
}

// Whether the folder `name` in `folder` was made (by its time) before `time`.
bool MadeBefore(int folder, const char* name, std::time_t time) {
    struct stat made {};
    return ::fstatat(folder, name, &made, AT_SYMLINK_NOFOLLOW) == 0 && made.st_mtime < time;
}

// Removes the empty jobs in `own` that processes which no longer run made (one killed, or that
// ended before its last jobs emptied); a job with a process in it cannot be removed. The maker's
// id counts in its own pid namespace alone: one of another namespace is taken for gone only once
// its job is old.
void RemoveAbandonedJobs(const std::string& own) {
    DIR* folder = ::opendir(own.c_str());
    if (!folder)
        return;
    const std::time_t longAgo = std::time(nullptr) - abandonedAfterSeconds;
    const unsigned long long space = PidNamespace();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (entry->d_type != DT_DIR || !name.starts_with(jobPrefix))
            continue;
        int maker = 0;
        unsigned long long makerStart = 0, makerSpace = 0;
        unsigned count = 0;
        const int fields = std::sscanf(entry->d_name + jobPrefix.size(), "%d.%llu.%llu.%u", &maker,
                                       &makerStart, &makerSpace, &count);
        ProcessState state;
        if (fields < 3 || (ReadProcessState(maker, state) && state.startTime == makerStart))
            continue;
        const bool makerHere = fields == 4 && makerSpace != 0 && makerSpace == space;
        if (makerHere || MadeBefore(::dirfd(folder), entry->d_name, longAgo))
            ::unlinkat(::dirfd(folder), entry->d_name, AT_REMOVEDIR);
    }
    ::closedir(folder);
}

} // namespace

std::string MakeChildJob() {
    if (jobsDisabled)
        return {};
    const std::string own = ControlGroupFolder(0);
    // The record of a service's jobs keeps one folder a line.
    if (own.empty() || own.find('\n') != std::string::npos)
        return {};
    RemoveAbandonedJobs(own);
    static std::atomic<unsigned> made{0};
    ProcessState self;
    ReadProcessState(static_cast<int>(::getpid()), self);
    const std::string stem = own + "/" + std::string(jobPrefix) + std::to_string(::getpid()) + "." +
                             std::to_string(self.startTime) + "." + std::to_string(PidNamespace()) +
                             ".";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string job = stem + std::to_string(made++);
        if (::mkdir(job.c_str(), 0755) != 0) {
            if (errno == EEXIST)
                continue; // a job of an earlier process that had this id and start time
            return {};
        }
        // Without cgroup.kill (before Linux 5.14) a job cannot be ended at once.
        const Descriptor folder = OpenJobFolder(job);
        if (folder.Get() < 0 || ::faccessat(folder.Get(), "cgroup.kill", W_OK, 0) != 0) {
            ::rmdir(job.c_str());
            return {};
        }
        return job;
    }
    return {};
}

int OpenChildJobEntrance(const std::string& job) {
    const Descriptor folder = OpenJobFolder(job);
    if (folder.Get() < 0)
        return -1;
    return ::openat(folder.Get(), "cgroup.procs", O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
}

void JoinChildJob(int entrance) noexcept {
    // "0" is the writer itself.
    [[maybe_unused]] const ssize_t written = ::write(entrance, "0", 1);
}

std::string ChildJobOf(int processId) {
    if (processId <= 0)
        return {};
    std::string folder = ControlGroupFolder(processId);
    const std::size_t nameStart = folder.rfind('/');
    if (nameStart == std::string::npos ||
        folder.compare(nameStart + 1, jobPrefix.size(), jobPrefix) != 0)
        return {};
    return folder;
}

bool IsChildJobOf(const std::string& job, int processId, std::uint64_t startTime) {
    const std::string& top = Mount().folder;
    if (top.empty() || job.size() <= top.size() || job.compare(0, top.size(), top) != 0 ||
        job[top.size()] != '/')
        return false;
    std::string name;
    std::istringstream names(job.substr(top.size() + 1));
    while (std::getline(names, name, '/')) {
        if (name.empty() || name == "." || name == "..")
            return false;
    }
    const std::string stem =
        std::string(jobPrefix) + std::to_string(processId) + "." + std::to_string(startTime) + ".";
    // Then its pid namespace and the count: "<digits>.<digits>".
    const std::size_t dot = name.find('.', stem.size());
    return job.back() != '/' && name.starts_with(stem) && dot != std::string::npos &&
           dot > stem.size() && dot + 1 < name.size() &&
           name.find_first_not_of("0123456789", stem.size()) == dot &&
           name.find_first_not_of("0123456789", dot + 1) == std::string::npos;
}

bool EndChildJob(const std::string& job) {
    const Descriptor folder = OpenJobFolder(job);
    if (folder.Get() < 0)
        return false;
    const Descriptor kill(::openat(folder.Get(), "cgroup.kill", O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    int error = 0;
    return kill.Get() >= 0 && WriteAll(kill.Get(), "1", 1, -1, error) == 1;
}

bool RemoveChildJob(const std::string& job, unsigned milliseconds) {
    if (OpenJobFolder(job).Get() < 0)
        return errno == ENOENT;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // A control group with a process in it cannot be removed (EBUSY).
        if (::rmdir(job.c_str()) == 0 || errno == ENOENT)
            return true;
        if (errno != EBUSY || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void EnableChildJobs(bool enabled) {
    jobsDisabled = !enabled;
}

} // namespace win32::detail
