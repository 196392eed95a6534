#include "win32/internal/ServiceStartLock.h"

#include "win32/ErrorCodes.h"
#include "win32/internal/ErrnoMapping.h"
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

} // namespace win32::detail
