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

bool IsMountPoint(int descriptor, const struct stat& status) noexcept {
    if (S_ISLNK(status.st_mode))
        return false;
    struct statx extended;
    if (::statx(descriptor, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &extended) == 0 &&
        (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if (!S_ISDIR(status.st_mode))
        return false;
    struct stat above;
    return ::fstatat(descriptor, "..", &above, 0) == 0 && above.st_dev != status.st_dev;
}

bool EntryModeAt(int directoryFd, const char* name, mode_t& mode, bool& mountRoot) noexcept {
    struct statx extended;
    if (::statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MODE,
                &extended) != 0)
        return false;
    mode = extended.stx_mode;
    mountRoot =
        (extended.stx_attributes_mask & extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

} // namespace win32
