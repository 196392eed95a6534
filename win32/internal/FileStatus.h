// Shared by the file and search calls: Windows attributes from a status taken without following
// a symbolic link.
#pragma once

#include "win32/LastError.h"

#include <sys/stat.h>

namespace win32 {

// The attributes a status describes; a link is a reparse point (without the directory bit,
// which its target would give).
DWORD AttributesOfStatus(const struct stat& status) noexcept;

// The attributes of `path` (relative to `directoryFd`, or AT_FDCWD), and its status in `status`.
// INVALID_FILE_ATTRIBUTES with errno set when it cannot be read.
DWORD FileAttributesAt(int directoryFd, const char* path, struct stat& status) noexcept;

// A regular file or directory without any write bit.
inline bool IsReadOnlyMode(mode_t mode) noexcept {
    return !S_ISLNK(mode) && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace win32
