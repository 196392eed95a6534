#include "win32/EventLog.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/Wtf8.h"
#include "win32/internal/DescriptorIO.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/HandleTable.h"
#include "win32/internal/SidLayout.h"
#include "win32/internal/SystemRoot.h"
#include "win32/internal/UtcTimeText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

struct EventSource {
    std::string name;
};

detail::HandleTable<EventSource>& Sources() {
    static detail::HandleTable<EventSource> sources;
    return sources;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

const char* TypeName(WORD type) {
    switch (type) {
    case EVENTLOG_SUCCESS:
        return "Success";
    case EVENTLOG_ERROR_TYPE:
        return "Error";
    case EVENTLOG_WARNING_TYPE:
        return "Warning";
    case EVENTLOG_INFORMATION_TYPE:
        return "Information";
    case EVENTLOG_AUDIT_SUCCESS:
        return "AuditSuccess";
    case EVENTLOG_AUDIT_FAILURE:
        return "AuditFailure";
    default:
        return nullptr;
    }
}

// Text on one line: control characters become \xNN.
void AppendOneLine(std::u16string_view text, std::string& line) {
    for (char c : Wtf8FromUtf16(text)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            line += escaped;
        } else {
            line += c;
        }
    }
}

// The log's bound, as the Windows event log has one. An event that would take the log past it
// starts a new log (alone there, even one longer than the bound), and the previous log stays as
// the single backup.
constexpr off_t maximumLogSize = 1 << 20;
constexpr const char* logName = "Application.log";
constexpr const char* backupName = "Application.log.1";
// Locked by every process that logs. A file only its owner (root) may open, not the folder that
// anyone may read: anyone could lock that and hold every event back.
constexpr const char* lockName = "Application.lock";

// Opens the log for appending, never through a link. Only a regular file is written: a pipe or
// a device at the name would hang the program or swallow its events, so it refuses them as
// CreateFile does.
DWORD OpenLog(int folder, Descriptor& log, off_t& size) {
    log = Descriptor(::openat(
        folder, logName,
        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (log.Get() < 0)
        return errno == ENXIO ? ERROR_ACCESS_DENIED // a pipe with no reader
                              : Win32ErrorFromErrno(errno, OperationFamily::File);
    struct stat status;
    if (::fstat(log.Get(), &status) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    if (!S_ISREG(status.st_mode))
        return ERROR_ACCESS_DENIED;
    size = status.st_size;
    return ERROR_SUCCESS;
}

DWORD AppendToLog(const std::string& line) {
    const std::string root = SystemRoot();
    const std::string folderPath = root + "/eventlog";
    for (const std::string& directory : {root, folderPath}) {
        if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
            return Win32ErrorFromErrnoForPath(errno, OperationFamily::Directory, directory.c_str());
    }
    const Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return Win32ErrorFromErrnoForPath(errno, OperationFamily::Directory, folderPath.c_str());
    // Every logging process checks the size, rotates and appends under the lock: two that both
    // saw a full log would otherwise rotate twice and lose the backup.
    const Descriptor lock(
        ::openat(folder.Get(), lockName,
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (lock.Get() < 0)
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return Win32ErrorFromErrno(errno, OperationFamily::File);
    }
    Descriptor log;
    off_t size = 0;
    if (DWORD code = OpenLog(folder.Get(), log, size))
        return code;
    if (size > 0 && size + static_cast<off_t>(line.size()) > maximumLogSize) {
        // The rename replaces whatever holds the backup's name, a link too, and writes nothing
        // through it.
        if (::renameat(folder.Get(), logName, folder.Get(), backupName) != 0)
            return Win32ErrorFromErrno(errno, OperationFamily::File);
        if (DWORD code = OpenLog(folder.Get(), log, size))
            return code;
    }
    // One write per event, under the lock: lines of processes logging at once never mix. A
    // write refused halfway (a full disk) is cut off again, so that the next event, once there
    // is room, starts a line of its own instead of finishing this one.
    int error = 0;
    WriteAll(log.Get(), line.data(), line.size(), -1, error);
    if (error != 0)
        static_cast<void>(::ftruncate(log.Get(), size));
    return Win32ErrorFromErrno(error, OperationFamily::File);
}

} // namespace

HANDLE RegisterEventSourceW(const char16_t* serverName, const char16_t* sourceName) {
    if (DWORD injected = TakeInjectedFailure("RegisterEventSourceW")) {
        SetLastError(injected);
        return nullptr;
    }
    if ((serverName && *serverName) || !sourceName || !*sourceName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name;
    AppendOneLine(sourceName, name);
    return Sources().Insert<HANDLE>(std::make_shared<EventSource>(EventSource{name}));
}

BOOL ReportEventW(HANDLE eventLog, WORD type, WORD, DWORD eventId, PSID userSid, WORD stringCount,
                  DWORD, const char16_t* const* strings, const void*) {
    if (DWORD injected = TakeInjectedFailure("ReportEventW"))
        return Fail(injected);
    const std::shared_ptr<EventSource> source = Sources().Find(eventLog);
    if (!source)
        return Fail(ERROR_INVALID_HANDLE);
    const char* typeName = TypeName(type);
    if (!typeName || (stringCount && !strings))
        return Fail(ERROR_INVALID_PARAMETER);
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", eventId);
    const std::string sid = userSid ? detail::SidText(userSid) : "";
    std::string line = detail::UtcTimeText() + " " + typeName + " " + source->name + " " + id +
                       " " + (sid.empty() ? "-" : sid) + " ";
    for (WORD index = 0; index < stringCount; ++index) {
        if (index)
            line += "; ";
        if (strings[index])
            AppendOneLine(strings[index], line);
    }
    line += '\n';
    if (DWORD code = AppendToLog(line))
        return Fail(code);
    return TRUE;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
    if (!Sources().Remove(eventLog))
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

} // namespace win32
