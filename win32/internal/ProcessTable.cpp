#include "win32/internal/ProcessTable.h"

#include "win32/internal/DescriptorIO.h"
#include "win32/internal/SmallFiles.h"

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace win32::detail {

namespace {

// Through syscall(): glibc 2.36's <sys/pidfd.h> declares its wrappers without C linkage, so a C++
// program cannot link them.
int OpenProcess(int processId) {
    return static_cast<int>(::syscall(SYS_pidfd_open, processId, 0));
}

bool Signal(int process, int signal) {
    return ::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0) == 0;
}

// Opens a pidfd to `processId` when it is, looked at through that pidfd, one that `chosen`
// picks: should the process end and its id be taken between the two looks, the pidfd still
// names the ended one, and a signal through it reaches nobody. -1 otherwise.
Descriptor OpenIfChosen(int processId, const std::function<bool(const ProcessState&)>& chosen,
                        ProcessState& opened) {
    Descriptor process(OpenProcess(processId));
    if (process.Get() < 0 || !ReadProcessState(processId, opened) || !chosen(opened))
        return Descriptor();
    return process;
}

// Sends `signal` to every process but the caller that `chosen` picks, pass after pass until one
// finds nothing new, each looked at once to choose and again through its pidfd to signal; the
// pidfds of those signalled are added to `signalled`.
void SignalChosen(int signal, const std::function<bool(const ProcessState&)>& chosen,
                  std::vector<Descriptor>& signalled) {
    const int self = static_cast<int>(::getpid());
    // A process as one run of it: an id that comes back in a later pass is another process.
    std::set<std::pair<int, std::uint64_t>> seen;
    for (bool found = true; found;) {
        found = false;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.size() > 9 ||
                name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const int processId = std::stoi(name);
            ProcessState member;
            if (processId == self || !ReadProcessState(processId, member) ||
                seen.contains({processId, member.startTime}) || !chosen(member))
                continue;
            Descriptor process = OpenIfChosen(processId, chosen, member);
            if (process.Get() >= 0 && Signal(process.Get(), signal)) {
                seen.insert({processId, member.startTime});
                signalled.push_back(std::move(process));
                found = true;
            }
        }
    }
}

bool Descends(ProcessState process, int ancestor, std::uint64_t ancestorStartTime) {
    // A chain longer than the id space is a loop of ids taken meanwhile.
    for (int links = 0; links < 65536; ++links) {
        if (process.parent == ancestor) {
            ProcessState found;
            return process.startTime >= ancestorStartTime && ReadProcessState(ancestor, found) &&
                   found.startTime == ancestorStartTime;
        }
        ProcessState parent;
        if (process.parent <= 1 || !ReadProcessState(process.parent, parent) ||
            parent.startTime > process.startTime)
            return false;
        process = parent;
    }
    return false;
}

} // namespace

bool ReadProcessState(int processId, ProcessState& read) {
    std::string content;
    if (!ReadSmallFile("/proc/" + std::to_string(processId) + "/stat", content, 4096))
        return false;
    // The name in field 2 may hold blanks and parentheses: fields count from its last ')'.
    const std::size_t nameEnd = content.rfind(')');
    if (nameEnd == std::string::npos)
        return false;
    std::istringstream fields(content.substr(nameEnd + 1));
    std::string field;
    if (!(fields >> read.state >> read.parent >> read.group >> read.session))
        return false;
    for (int skipped = 7; skipped < 22; ++skipped)
        fields >> field;
    return static_cast<bool>(fields >> read.startTime);
}

const std::string& BootId() {
    static const std::string bootId = [] {
        std::string text;
        ReadSmallFile("/proc/sys/kernel/random/boot_id", text, 64);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }();
    return bootId;
}

void KillSessionMembers(int session, const std::function<bool(const ProcessState&)>& chosen) {
    std::vector<Descriptor> killed;
    SignalChosen(
        SIGKILL,
        [&](const ProcessState& member) { return member.session == session && chosen(member); },
        killed);
}

void KillProcessTree(int root, std::uint64_t rootStartTime) {
    // Stopped first, the processes of the tree can neither end nor be ended one by one, which
    // would give their children to another parent and break the chains that show descent.
    std::vector<Descriptor> stopped;
    ProcessState top;
    if (Descriptor process = OpenIfChosen(
            root, [&](const ProcessState& found) { return found.startTime == rootStartTime; }, top);
        process.Get() >= 0 && Signal(process.Get(), SIGSTOP))
        stopped.push_back(std::move(process));
    SignalChosen(
        SIGSTOP, [&](const ProcessState& member) { return Descends(member, root, rootStartTime); },
        stopped);
    for (const Descriptor& process : stopped)
        Signal(process.Get(), SIGKILL);
}

} // namespace win32::detail
