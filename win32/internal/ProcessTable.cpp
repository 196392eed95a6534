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

bool Kill(int process) {
    return ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0;
}

// Signals `processId` when, looked at through a pidfd opened first, it is still a member of
// `session` that `chosen` picks: should the process end and its id be taken between the two
// looks, the pidfd still names the ended one, and the signal reaches nobody.
bool KillIfStillChosen(int processId, int session,
                       const std::function<bool(const ProcessState&)>& chosen,
                       ProcessState& killed) {
    const Descriptor process(OpenProcess(processId));
    if (process.Get() < 0 || !ReadProcessState(processId, killed) || killed.session != session ||
        !chosen(killed))
        return false;
    return Kill(process.Get());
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
    if (!(fields >> read.state >> field >> read.group >> read.session))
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
    const int self = static_cast<int>(::getpid());
    // A process as one run of it: an id that comes back in a later pass is another process.
    std::set<std::pair<int, std::uint64_t>> killed;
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
                member.session != session || killed.contains({processId, member.startTime}) ||
                !chosen(member))
                continue;
            if (KillIfStillChosen(processId, session, chosen, member)) {
                killed.insert({processId, member.startTime});
                found = true;
            }
        }
    }
}

} // namespace win32::detail
