#include "win32/internal/ServiceRuntime.h"

#include "win32/ErrorCodes.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/ProcessTable.h"
#include "win32/internal/RegistryTree.h"
#include "win32/internal/SmallFiles.h"
#include "win32/internal/SystemRoot.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::detail {

namespace {

constexpr std::string_view statusMagic = "ZELSVC 1";
constexpr char statusFileName[] = "/status";

} // namespace

std::string ServiceFolder(std::u16string_view serviceName) {
    return SystemRoot() + "/services/" +
           registry::EncodeName(registry::FoldName(serviceName), registry::EntryKind::Key);
}

std::uint32_t CreateServiceFolder(const std::string& folder) {
    const std::string services = folder.substr(0, folder.rfind('/'));
    const std::string root = services.substr(0, services.rfind('/'));
    // Anyone may read a status, as anyone may query a service; the control channel guards
    // itself.
    for (const std::string* directory : {&root, &services, &folder}) {
        if (::mkdir(directory->c_str(), 0755) != 0 && errno != EEXIST)
            return Win32ErrorFromErrnoForPath(errno, OperationFamily::Directory,
                                              directory->c_str());
    }
    return ERROR_SUCCESS;
}

void RemoveServiceFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

ProcessStamp CurrentProcessStamp() {
    ProcessStamp stamp;
    stamp.processId = static_cast<int>(::getpid());
    ProcessState state;
    ReadProcessState(stamp.processId, state);
    stamp.startTime = state.startTime;
    stamp.bootId = BootId();
    return stamp;
}

bool IsProcessRunning(const ProcessStamp& stamp) {
    ProcessState read;
    return stamp.processId > 0 && stamp.bootId == BootId() &&
           ReadProcessState(stamp.processId, read) && read.startTime == stamp.startTime &&
           read.state != 'Z' && read.state != 'X';
}

void EndSessionOutsideOwnGroup() {
    const int self = static_cast<int>(::getpid());
    if (::getsid(0) != self)
        return;
    KillSessionMembers(self, [&](const ProcessState& member) { return member.group != self; });
}

bool ReadStatusFile(const std::string& folder, RecordedStatus& recorded) {
    std::string content;
    if (!ReadSmallFile(folder + statusFileName, content, 512) ||
        content.compare(0, statusMagic.size(), statusMagic) != 0)
        return false;
    std::istringstream fields(content.substr(statusMagic.size()));
    SERVICE_STATUS& status = recorded.status;
    return static_cast<bool>(fields >> status.dwServiceType >> status.dwCurrentState >>
                             status.dwControlsAccepted >> status.dwWin32ExitCode >>
                             status.dwServiceSpecificExitCode >> status.dwCheckPoint >>
                             status.dwWaitHint >> recorded.process.processId >>
                             recorded.process.startTime >> recorded.process.bootId);
}

std::uint32_t WriteStatusFile(const std::string& folder, const RecordedStatus& recorded) {
    const SERVICE_STATUS& status = recorded.status;
    std::ostringstream text;
    text << statusMagic << ' ' << status.dwServiceType << ' ' << status.dwCurrentState << ' '
         << status.dwControlsAccepted << ' ' << status.dwWin32ExitCode << ' '
         << status.dwServiceSpecificExitCode << ' ' << status.dwCheckPoint << ' '
         << status.dwWaitHint << ' ' << recorded.process.processId << ' '
         << recorded.process.startTime << ' ' << recorded.process.bootId << '\n';
    // Running state, not configuration: after a crash the process check reads it as stopped.
    return ReplaceSmallFile(folder + statusFileName, text.str(), 0644);
}

void WriteStartReport(int fd, std::uint32_t code) noexcept {
    char message[1 + sizeof code] = {code == ERROR_SUCCESS ? 'R' : 'E'};
    std::memcpy(message + 1, &code, sizeof code);
    // A starter that gave up has closed its end: no SIGPIPE for the service.
    for (std::size_t sent = 0; sent < sizeof message;) {
        const ssize_t count = ::send(fd, message + sent, sizeof message - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

std::uint32_t ReadStartReport(int fd, int milliseconds) {
    char message[1 + sizeof(std::uint32_t)];
    std::size_t filled = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (filled < sizeof message) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        const ssize_t got = ::read(fd, message + filled, sizeof message - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        filled += static_cast<std::size_t>(got);
    }
    std::uint32_t code;
    std::memcpy(&code, message + 1, sizeof code);
    return message[0] == 'R'       ? ERROR_SUCCESS
           : code == ERROR_SUCCESS ? ERROR_SERVICE_REQUEST_TIMEOUT
                                   : code;
}

RecordedStatus LiveStatus(const std::string& folder) {
    RecordedStatus recorded;
    const bool read = ReadStatusFile(folder, recorded);
    if (read &&
        (recorded.status.dwCurrentState == SERVICE_STOPPED || IsProcessRunning(recorded.process)))
        return recorded;
    RecordedStatus stopped;
    stopped.status.dwServiceType = read ? recorded.status.dwServiceType : SERVICE_WIN32_OWN_PROCESS;
    stopped.status.dwCurrentState = SERVICE_STOPPED;
    stopped.status.dwWin32ExitCode = read ? ERROR_PROCESS_ABORTED : ERROR_SUCCESS;
    return stopped;
}

} // namespace win32::detail
