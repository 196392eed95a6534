#include "win32/internal/ServiceStartLock.h"

#include "win32/ErrorCodes.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/ServiceChildJobs.h"
#include "win32/internal/ServiceRecord.h"
#include "win32/internal/ServiceRuntime.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::detail {

namespace {

// Every removal of the folder lets the lock's waiters go round once more; more than this many
// in a row is no longer a race.
constexpr int maxAttempts = 100;

bool IsStillNamed(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

ServiceStartLock::ServiceStartLock(const std::string& folder) : result_(ERROR_GEN_FAILURE) {
    const std::string path = folder + "/start.lock";
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        if ((result_ = CreateServiceFolder(folder)) != ERROR_SUCCESS)
            return;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            result_ = Win32ErrorFromErrnoForPath(errno, OperationFamily::File, path.c_str());
            return;
        }
        int locked;
        while ((locked = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            result_ = Win32ErrorFromErrno(errno, OperationFamily::File);
            break;
        }
        // The holder before may have removed the service with its folder: a lock on a file no
        // longer under that name guards nothing.
        if (IsStillNamed(fd_, path)) {
            result_ = ERROR_SUCCESS;
            return;
        }
        ::close(fd_);
        fd_ = -1;
        result_ = ERROR_GEN_FAILURE;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ServiceStartLock::~ServiceStartLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool IsServiceRunning(const std::string& folder) {
    return LiveStatus(folder).status.dwCurrentState != SERVICE_STOPPED;
}

DWORD ReadRecordUnderLock(std::u16string_view serviceName, const std::string& folder,
                          LockedRecord& record) {
    {
        OpenKey key;
        if (DWORD code = OpenServiceKey(serviceName, KEY_READ, key, &record.image))
            return code;
        QueryDword(key.Get(), u"Start", record.startType);
        record.marked = IsMarkedForDeletion(key.Get());
    }
    if (!record.marked || IsServiceRunning(folder))
        return ERROR_SUCCESS;
    RemoveRecord(serviceName, folder);
    return ERROR_SERVICE_DOES_NOT_EXIST;
}

DWORD CheckRecord(std::u16string_view serviceName) {
    const std::string folder = ServiceFolder(serviceName);
    {
        OpenKey key;
        const DWORD code = OpenServiceKey(serviceName, KEY_READ, key);
        if (code == ERROR_SUCCESS && !IsMarkedForDeletion(key.Get()))
            return ERROR_SUCCESS;
        if (code != ERROR_SUCCESS &&
            (code != ERROR_SERVICE_DOES_NOT_EXIST || !HasLeftovers(serviceName, folder)))
            return code;
        // Marked while it runs, it stays openable and controllable until it stops.
        if (code == ERROR_SUCCESS && IsServiceRunning(folder))
            return ERROR_SUCCESS;
    }
    // A caller that may not take the lock (not root) leaves the removal to another.
    const ServiceStartLock lock(folder);
    if (lock.Result() != ERROR_SUCCESS)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    LockedRecord record;
    const DWORD code = ReadRecordUnderLock(serviceName, folder, record);
    if (code == ERROR_SERVICE_DOES_NOT_EXIST)
        RemoveLeftovers(serviceName, folder);
    return code;
}

DWORD LockRecordToChange(std::u16string_view serviceName, const std::string& folder,
                         std::optional<ServiceStartLock>& lock, LockedRecord& record) {
    if (DWORD code = CheckRecord(serviceName))
        return code;
    lock.emplace(folder);
    if (DWORD code = lock->Result())
        return code;
    const DWORD code = ReadRecordUnderLock(serviceName, folder, record);
    if (code == ERROR_SERVICE_DOES_NOT_EXIST)
        RemoveLeftovers(serviceName, folder);
    if (code != ERROR_SUCCESS)
        return code;
    return record.marked ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SUCCESS;
}

DWORD PrepareStart(const std::string& folder, const LockedRecord& record) {
    if (record.startType == SERVICE_DISABLED)
        return ERROR_SERVICE_DISABLED;
    if (IsServiceRunning(folder))
        return ERROR_SERVICE_ALREADY_RUNNING;
    // A service that recorded its stop has ended what it started; one that was killed could
    // not.
    if (RecordedStatus previous;
        ReadStatusFile(folder, previous) && previous.status.dwCurrentState != SERVICE_STOPPED)
        EndRecordedChildJobs(folder, previous.process);
    ForgetChildJobs(folder);
    return ERROR_SUCCESS;
}

} // namespace win32::detail
