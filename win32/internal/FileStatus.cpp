#include "win32/internal/FileStatus.h"

#include "win32/FileApi.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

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

bool IsOnKernelFileSystem(int descriptor) noexcept {
    constexpr long configFileSystem = 0x62656570; // configfs, which <linux/magic.h> leaves out
    static constexpr decltype(statfs::f_type) kernelFileSystems[] = {
        PROC_SUPER_MAGIC,   SYSFS_MAGIC,         DEBUGFS_MAGIC,    TRACEFS_MAGIC,  SECURITYFS_MAGIC,
        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, configFileSystem, PSTOREFS_MAGIC, EFIVARFS_MAGIC,
        BPF_FS_MAGIC,       DEVPTS_SUPER_MAGIC,  BINFMTFS_MAGIC,   SELINUX_MAGIC,  SMACK_MAGIC,
    };
    struct statfs fileSystem {};
    if (::fstatfs(descriptor, &fileSystem) != 0)
        return false;
    return std::find(std::begin(kernelFileSystems), std::end(kernelFileSystems),
                     fileSystem.f_type) != std::end(kernelFileSystems);
}

bool EntryStatusAt(int directoryFd, const char* name, EntryStatus& status) noexcept {
    struct statx extended;
    if (::statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_NLINK, &extended) != 0)
        return false;
    status.mode = extended.stx_mode;
    status.index = extended.stx_ino;
    status.links = extended.stx_nlink;
    status.mountRoot =
        (extended.stx_attributes_mask & extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

bool ListsOwnInodeNumbers(int descriptor) noexcept {
    static constexpr decltype(statfs::f_type) ownNumbers[] = {
        EXT4_SUPER_MAGIC, // ext2 and ext3 too
        XFS_SUPER_MAGIC,
        TMPFS_MAGIC,
    };
    struct statfs fileSystem {};
    return ::fstatfs(descriptor, &fileSystem) == 0 &&
           std::find(std::begin(ownNumbers), std::end(ownNumbers), fileSystem.f_type) !=
               std::end(ownNumbers);
}

} // namespace win32
