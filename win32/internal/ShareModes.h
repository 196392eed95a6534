// Windows' share modes, which Linux lacks: an open file takes part with the access it has (read,
// write, delete) and the access it lets other opens have (FILE_SHARE_READ, FILE_SHARE_WRITE,
// FILE_SHARE_DELETE), and an open that conflicts with another (a second writer of a file whose
// writer shares only reading) fails with ERROR_SHARING_VIOLATION, in this process or any other.
//
// Each open marks what it has and what it denies with shared open-file-description locks on
// bytes far beyond any file's end (one byte for each access, one for each denial), and then
// looks for the marks its own conflict with. A conflict between two opens made at the same
// moment may fail both, never pass both. The marks go with the descriptor's last close. Only the
// stand-in's calls honour them: other programs neither see nor respect them.
#pragma once

#include "win32/Types.h"
#include "win32/internal/DescriptorIO.h"

namespace win32 {

// The accesses that take part, as the FILE_SHARE_* bits name them.
inline constexpr DWORD ShareableRead = 0x1;
inline constexpr DWORD ShareableWrite = 0x2;
inline constexpr DWORD ShareableDelete = 0x4;

// The accesses of a desired-access mask (FileApi.h) that take part: GENERIC_READ reads,
// GENERIC_WRITE and FILE_APPEND_DATA write.
DWORD ShareableAccessOf(DWORD desiredAccess) noexcept;

// Takes part for the open file `fd` (opened for reading when `access` holds more than delete),
// with `access` and `share` masks of the bits above: 0, or ERROR_SHARING_VIOLATION (with the
// descriptor's marks removed again) when an open of another description conflicts. A file
// system without such locks takes no part and never conflicts.
DWORD EnterShareMode(int fd, DWORD access, DWORD share) noexcept;

// For a change that deletes or replaces the regular file at `path` (relative to `directoryFd`):
// opens it as itself (a link is not followed) into `held`, which the caller keeps until the
// change is made, taking part with delete access and sharing everything. 0, or
// ERROR_SHARING_VIOLATION when an open without FILE_SHARE_DELETE holds the file. Nothing is held
// when there is no regular file there, or one this process may not open.
DWORD EnterForDeletion(int directoryFd, const char* path, Descriptor& held) noexcept;

} // namespace win32
