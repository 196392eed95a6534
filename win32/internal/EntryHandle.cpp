#include "win32/internal/EntryHandle.h"

#include "win32/LastError.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/KernelObjectTable.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace win32::detail {

HANDLE HandOutEntry(Descriptor entry) {
    struct stat status;
    if (::fstat(entry.Get(), &status) != 0) {
        SetLastError(Win32ErrorFromErrno(errno, OperationFamily::File));
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(status.st_mode)) {
        entry = Descriptor(::openat(entry.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (entry.Get() < 0) {
            SetLastError(Win32ErrorFromErrno(errno, OperationFamily::Directory));
            return INVALID_HANDLE_VALUE;
        }
    }
    return InsertFileHandle(entry.Release());
}

} // namespace win32::detail
