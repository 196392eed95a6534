#include "win32/internal/ShareModes.h"

#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace win32 {

namespace {

// The marks: three bytes for the accesses an open has, then three for those it denies, in the
// order read, write, delete. Far beyond any file's end, and far from the bytes SQLite locks.
constexpr off_t accessMarks = 0x7FFFFFFFFFFFFF00;
constexpr off_t denialMarks = accessMarks + 3;
constexpr DWORD allAccess = ShareableRead | ShareableWrite | ShareableDelete;

// Applies `command` with `type` to the marks of each bit of `bits`, a run of adjacent bits at
// a time; for F_OFD_GETLK, true as soon as one run meets another's lock.
bool ForEachRun(int fd, int command, short type, off_t marks, DWORD bits) noexcept {
    for (int first = 0; first < 3;) {
        if (!(bits & (1u << first))) {
            ++first;
            continue;
        }
        int end = first;
        while (end < 3 && (bits & (1u << end)))
            ++end;
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = marks + first;
        range.l_len = end - first;
        if (::fcntl(fd, command, &range) == 0 && command == F_OFD_GETLK && range.l_type != F_UNLCK)
            return true;
        first = end;
    }
    return false;
}

} // namespace

DWORD ShareableAccessOf(DWORD desiredAccess) noexcept {
    return ((desiredAccess & GENERIC_READ) ? ShareableRead : 0) |
           ((desiredAccess & (GENERIC_WRITE | FILE_APPEND_DATA)) ? ShareableWrite : 0);
}

DWORD EnterShareMode(int fd, DWORD access, DWORD share) noexcept {
    access &= allAccess;
    const DWORD denied = ~share & allAccess;
    if (access == 0)
        return ERROR_SUCCESS; // an open for attributes only takes no part, as on Windows
    ForEachRun(fd, F_OFD_SETLK, F_RDLCK, accessMarks, access);
    ForEachRun(fd, F_OFD_SETLK, F_RDLCK, denialMarks, denied);
    // Marked first, looked second: of two conflicting opens, the later look sees the other.
    if (!ForEachRun(fd, F_OFD_GETLK, F_WRLCK, denialMarks, access) &&
        !ForEachRun(fd, F_OFD_GETLK, F_WRLCK, accessMarks, denied))
        return ERROR_SUCCESS;
    struct flock all {};
    all.l_type = F_UNLCK;
    all.l_whence = SEEK_SET;
    all.l_start = accessMarks;
    all.l_len = 6;
    ::fcntl(fd, F_OFD_SETLK, &all);
    return ERROR_SHARING_VIOLATION;
}

DWORD EnterForDeletion(int directoryFd, const char* path, Descriptor& held) noexcept {
    held = Descriptor(
        ::openat(directoryFd, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (held.Get() < 0 || ::fstat(held.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        held = Descriptor();
        return ERROR_SUCCESS;
    }
    return EnterShareMode(held.Get(), ShareableDelete, allAccess);
}

} // namespace win32
