// Shared by the file and search calls: Windows attributes from a status taken without following
// a symbolic link.
#pragma once

#include "win32/LastError.h"

#include <cstdint>
#include <sys/stat.h>

namespace win32 {

// The attributes a status describes; a link is a reparse point (without the directory bit,
// which its target would give).
DWORD AttributesOfStatus(const struct stat& status) noexcept;

// The attributes of `path` (relative to `directoryFd`, or AT_FDCWD), and its status in `status`.
// INVALID_FILE_ATTRIBUTES with errno set when it cannot be read.
DWORD FileAttributesAt(int directoryFd, const char* path, struct stat& status) noexcept;

// Whether the entry open as `descriptor`, whose status is `status`, is where a file system is
// mounted, a bind mount included, on a folder or on a file: the root of a mount as statx says,
// or, on a kernel that does not say (before 5.8), a folder on another device than the folder
// above it (a file is then never one). Windows shows a mounted folder as a reparse point, which
// no walk follows; the stand-in describes one so too, and a file bound onto another as well.
bool IsMountPoint(int descriptor, const struct stat& status) noexcept;

// Whether the open `descriptor` is on one of the kernel's own file systems (proc, sysfs, debugfs
// and their kind), whose "files" are the kernel's interfaces: reading one may wait for ever
// (/proc/kmsg) or take what another program expects to read. Windows has no such files; the
// stand-in treats them as devices, never as files to open.
bool IsOnKernelFileSystem(int descriptor) noexcept;

// What a look at the entry `name` of the folder `directoryFd` (a link as itself) tells: its mode,
// its inode number and links, and whether a file system is mounted there, on a folder or, by a
// bind mount, on a file: the root of a mount as statx says (a kernel before 5.8 does not say, and
// such an entry reads as none).
struct EntryStatus {
    mode_t mode = 0;
    std::uint64_t index = 0;
    std::uint64_t links = 0;
    bool mountRoot = false;
};
// False with errno set when the entry cannot be looked at.
bool EntryStatusAt(int directoryFd, const char* name, EntryStatus& status) noexcept;

// Whether a listing of a folder on the file system of `descriptor` gives each entry the inode
// number its own status gives (d_ino is st_ino): true of the local file systems known to. A union
// of layers (overlayfs) lists other numbers for folders, and FUSE, network file systems and
// btrfs' subvolumes may as well.
bool ListsOwnInodeNumbers(int descriptor) noexcept;

// A regular file or directory without any write bit.
inline bool IsReadOnlyMode(mode_t mode) noexcept {
    return !S_ISLNK(mode) && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace win32
