#include "win32/internal/FileStatus.h"

#include "win32/FileApi.h"

#include <fcntl.h>

namespace win32 {

DWORD AttributesOfStatus(const struct stat& status) noexcept {
    if (S_ISLNK(status.st_mode))
        return FILE_ATTRIBUTE_REPARSE_POINT;
    DWORD attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnlyMode(status.st_mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

DWORD FileAttributesAt(int directoryFd, const char* path, struct stat& status) noexcept {
    if (::fstatat(directoryFd, path, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = AttributesOfStatus(status);
    struct stat target;
    if (S_ISLNK(status.st_mode) && ::fstatat(directoryFd, path, &target, 0) == 0 &&
        S_ISDIR(target.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    return attributes;
}

} // namespace win32
