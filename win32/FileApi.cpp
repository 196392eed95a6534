#include "win32/FileApi.h"

#include "win32/Accounts.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/NativePath.h"
#include "win32/internal/DescriptorIO.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/FileSecurity.h"
#include "win32/internal/FileStatus.h"
#include "win32/internal/KernelObjectTable.h"
#include "win32/internal/ShareModes.h"
#include "win32/internal/TimespecConversion.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

constexpr mode_t newFileMode = 0666;

using detail::FileDescriptorOf;
using detail::InsertFileHandle;

bool Fail(DWORD code) noexcept {
    SetLastError(code);
    return false;
}

bool FailWith(int error, OperationFamily family = OperationFamily::File) noexcept {
    return Fail(Win32ErrorFromErrno(error, family));
}

bool FailErrno(OperationFamily family = OperationFamily::File) noexcept {
    return FailWith(errno, family);
}

bool FailErrnoForPath(const char* path, OperationFamily family = OperationFamily::File) noexcept {
    return Fail(Win32ErrorFromErrnoForPath(errno, family, path));
}

// Consults the failure hook; true (with the last error set) when the call must fail.
bool Injected(std::string_view operation) noexcept {
    DWORD code = TakeInjectedFailure(operation);
    if (code == 0)
        return false;
    SetLastError(code);
    return true;
}

// The descriptor behind a file handle for `operation`, or -1 with the last error set when the
// failure hook fires or the handle is not an open file.
int Enter(std::string_view operation, HANDLE handle) noexcept {
    return Injected(operation) ? -1 : FileDescriptorOf(handle);
}

std::int64_t OffsetOf(const OVERLAPPED& overlapped) noexcept {
    return static_cast<std::int64_t>((std::uint64_t{overlapped.OffsetHigh} << 32) |
                                     overlapped.Offset);
}

// The folder of a path and the name in it.
std::pair<std::string, std::string> SplitPath(const char* path) {
    std::string_view text(path);
    std::size_t slash = text.find_last_of('/');
    if (slash == std::string_view::npos)
        return {".", std::string(text)};
    return {std::string(text.substr(0, slash == 0 ? 1 : slash)),
            std::string(text.substr(slash + 1))};
}

// The name through which the inode open as `descriptor` is reached again, also one opened for its
// path only (O_PATH): opening it opens that inode, whatever its names hold by then.
std::string SelfPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// Copies the rest of `from` into `to`, in the kernel where the file systems allow it. 0 or the
// errno.
int CopyContents(int from, int to) noexcept {
    for (;;) {
        ssize_t count = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (count == 0)
            return 0;
        if (count > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    char buffer[65536];
    for (;;) {
        int error;
        std::size_t count = ReadUpTo(from, buffer, sizeof buffer, error);
        if (error == 0 && count > 0)
            WriteAll(to, buffer, count, -1, error);
        if (error != 0 || count < sizeof buffer)
            return error;
    }
}

// The contents, mode bits and last-write time of a source file, into a new file. 0 or the errno.
int CopyInto(int source, const struct stat& sourceStatus, int destination) noexcept {
    timespec times[2] = {{0, UTIME_OMIT}, sourceStatus.st_mtim};
    if (int error = CopyContents(source, destination))
        return error;
    if (::fchmod(destination, sourceStatus.st_mode & 07777) != 0 ||
        ::futimens(destination, times) != 0)
        return errno;
    return 0;
}

// Windows refuses to overwrite or delete a read-only file, whoever asks.
bool RefuseReadOnly(const struct stat& status) noexcept {
    return IsReadOnlyMode(status.st_mode) && !Fail(ERROR_ACCESS_DENIED);
}

// The mode that gives an entry the read-only bit of `attributes`; false when it needs no change (a
// link has no bits of its own).
bool ModeForAttributes(const struct stat& status, DWORD attributes, mode_t& mode) noexcept {
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (S_ISLNK(status.st_mode) || readOnly == IsReadOnlyMode(status.st_mode))
        return false;
    mode = status.st_mode & 07777;
    mode = readOnly ? mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    return true;
}

// The read-only bit of `attributes` given to the entry open as `descriptor`, also one opened for
// its path only (fchmod refuses such a descriptor; its /proc entry names the same inode).
bool SetAttributesOfEntry(int descriptor, DWORD attributes) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return FailErrno();
    mode_t mode;
    const std::string self = SelfPath(descriptor);
    return !ModeForAttributes(status, attributes, mode) || ::chmod(self.c_str(), mode) == 0 ||
           FailErrno();
}

// A copy into a new file at `target`, which must not exist. 0 or the Win32 code.
DWORD CopyToNewFile(int source, const struct stat& sourceStatus, const char* target) {
    Descriptor destination(::open(target, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode));
    if (destination.Get() < 0)
        return Win32ErrorFromErrnoForPath(errno, OperationFamily::File, target);
    // Written exclusively: no other open reads it half made.
    if (DWORD code = EnterShareMode(destination.Get(), ShareableWrite, 0)) {
        ::unlink(target);
        return code;
    }
    int error = CopyInto(source, sourceStatus, destination.Get());
    if (::close(destination.Release()) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return ERROR_SUCCESS;
    ::unlink(target);
    return Win32ErrorFromErrno(error, OperationFamily::File);
}

// A copy that replaces whatever file or link holds `target`: written beside it under a temporary
// name and renamed over it only once it is whole and on disk, so a copy that fails (a full disk)
// leaves the old file as it was and no temporary file behind. 0 or the Win32 code.
DWORD CopyOverTarget(int source, const struct stat& sourceStatus, const char* target) {
    // The file replaced is held for deletion until its name is taken: an open without
    // FILE_SHARE_DELETE keeps it.
    Descriptor held;
    struct stat targetStatus;
    if (::lstat(target, &targetStatus) == 0) {
        // Windows finds the source open when the target is that same file, and refuses.
        if (!S_ISLNK(targetStatus.st_mode) && targetStatus.st_dev == sourceStatus.st_dev &&
            targetStatus.st_ino == sourceStatus.st_ino)
            return ERROR_SHARING_VIOLATION;
        if (S_ISDIR(targetStatus.st_mode) || IsReadOnlyMode(targetStatus.st_mode))
            return ERROR_ACCESS_DENIED;
        if (DWORD code = EnterForDeletion(AT_FDCWD, target, held))
            return code;
    } else if (errno != ENOENT) {
        return Win32ErrorFromErrnoForPath(errno, OperationFamily::File, target);
    }
    auto [folder, name] = SplitPath(target);
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        return Win32ErrorFromErrnoForPath(errno, OperationFamily::File, target);
    DWORD injected = ERROR_SUCCESS;
    bool filled = false;
    int error = EEXIST;
    // A temporary name that is taken after all is drawn again, before anything was copied.
    for (int attempt = 0; attempt < 8 && error == EEXIST && !filled; ++attempt)
        error = WriteFileDurably(
            {directory.Get(), ".copy-" + RandomHex() + ".tmp", name, Placement::Replace},
            [&](int fd) {
                filled = true;
                if (int failure = CopyInto(source, sourceStatus, fd))
                    return failure;
                // The copy's writes as the failure hook sees them: a full disk, met once the
                // bytes are written.
                injected = TakeInjectedFailure("WriteFile");
                return injected == ERROR_SUCCESS ? 0 : EIO;
            });
    if (injected != ERROR_SUCCESS)
        return injected;
    return error == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(error, OperationFamily::File);
}

// The copy itself, without the failure hook.
bool CopyFile(const char* existing, const char* target, bool failIfExists) {
    Descriptor source(::open(existing, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (source.Get() < 0)
        return FailErrnoForPath(existing);
    struct stat sourceStatus;
    if (::fstat(source.Get(), &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    // As Windows reads the source: other readers and deletion allowed, writers not.
    if (DWORD code = EnterShareMode(source.Get(), ShareableRead, ShareableRead | ShareableDelete))
        return Fail(code);
    DWORD code = failIfExists ? CopyToNewFile(source.Get(), sourceStatus, target)
                              : CopyOverTarget(source.Get(), sourceStatus, target);
    return code == ERROR_SUCCESS || Fail(code);
}

// Where a move takes an entry from and to: each folder opened once, and the name in it.
struct MovePlace {
    Descriptor folder; // O_PATH
    std::string name;
};

// Whether two places are one directory entry ("a/./b", "a/link/../b") rather than two hard
// links of one file: the same name in the same folder.
bool IsSameEntry(const MovePlace& first, const MovePlace& second) {
    struct stat a, b;
    return first.name == second.name && ::fstat(first.folder.Get(), &a) == 0 &&
           ::fstat(second.folder.Get(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name of `place` still holds the entry whose status is `status`.
bool StillHolds(const MovePlace& place, const struct stat& status) {
    struct stat now;
    return ::fstatat(place.folder.Get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == status.st_dev && now.st_ino == status.st_ino;
}

// A move across file systems of the entry open as `source` (as itself, whose status is
// `sourceStatus`): copied beside the target, renamed over it, and the source's name removed.
// The copy is of that entry, a link's text read from the link looked at, whatever the name
// holds by then.
bool MoveAcrossFileSystems(int source, const struct stat& sourceStatus, const MovePlace& from,
                           const MovePlace& to, const char* target) {
    if (S_ISDIR(sourceStatus.st_mode))
        return Fail(ERROR_NOT_SAME_DEVICE);
    Descriptor directory(::openat(to.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        return FailErrnoForPath(target, OperationFamily::Directory);
    const std::string& name = to.name;
    std::string staging = name + ".move-" + std::to_string(::getpid());
    ::unlinkat(directory.Get(), staging.c_str(), 0);
    int error = 0;
    if (S_ISLNK(sourceStatus.st_mode)) {
        std::string linkText(PATH_MAX, '\0');
        ssize_t length = ::readlinkat(source, "", linkText.data(), linkText.size());
        if (length < 0)
            return FailErrno();
        linkText.resize(static_cast<std::size_t>(length));
        if (::symlinkat(linkText.c_str(), directory.Get(), staging.c_str()) != 0)
            return FailErrno();
        if (::renameat(directory.Get(), staging.c_str(), directory.Get(), name.c_str()) != 0) {
            error = errno;
            ::unlinkat(directory.Get(), staging.c_str(), 0);
        }
    } else {
        Descriptor reading(
            ::open(SelfPath(source).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (reading.Get() < 0)
            return FailErrno();
        error = WriteFileDurably({directory.Get(), staging, name, Placement::Replace},
                                 [&](int fd) { return CopyInto(reading.Get(), sourceStatus, fd); });
    }
    if (error != 0)
        return Fail(Win32ErrorFromErrnoForPath(error, OperationFamily::Directory, target));
    if (::unlinkat(from.folder.Get(), from.name.c_str(), 0) != 0)
        return FailErrno();
    return true;
}

std::string TempName(const char* directory, std::string_view prefix, unsigned number) {
    std::string name(directory);
    if (name.empty() || name.back() != '/')
        name += '/';
    // The first three characters, not bytes: a UTF-8 sequence is never cut.
    std::size_t characters = 0, end = 0;
    while (end < prefix.size() && characters < 3) {
        ++end;
        while (end < prefix.size() && (static_cast<unsigned char>(prefix[end]) & 0xC0) == 0x80)
            ++end;
        ++characters;
    }
    name += prefix.substr(0, end);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFFu);
    name += digits;
    name += ".tmp";
    return name;
}

} // namespace

HANDLE CreateFileW(const char* systemPath, DWORD desiredAccess, DWORD shareMode,
                   const SECURITY_ATTRIBUTES* security, DWORD creationDisposition,
                   DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (Injected("CreateFileW"))
        return INVALID_HANDLE_VALUE;
    bool writing = (desiredAccess & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
    bool appending = !(desiredAccess & GENERIC_WRITE) && (desiredAccess & FILE_APPEND_DATA);
    // Writers open for reading too where they may: the share-mode marks need it.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (writing ? O_RDWR : O_RDONLY) |
                (appending ? O_APPEND : 0);
    // Truncation waits until the share modes have let the open through.
    bool truncate = false;
    switch (creationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT;
        truncate = writing;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!writing)
            return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
        truncate = true;
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    }
    // A file that is there is looked at once, opened for its path only (a link followed, as
    // Windows follows it), and the file then opened to read or write is that very inode: a name
    // swapped meanwhile for a device, a pipe or a read-only file is never opened in its place.
    // A new file is made only where nothing is (O_EXCL), so the file given the new file's
    // security is the one made here; non-blocking all the same, so that nothing put where a
    // link leads can hang the open, and checked below. A file made with a security descriptor
    // never has group or other access, not even for the moment before its entries are applied.
    const SECURITY_DESCRIPTOR* descriptorSecurity =
        security ? security->lpSecurityDescriptor : nullptr;
    const mode_t mode = descriptorSecurity ? 0600 : newFileMode;
    struct stat status;
    bool existed = false;
    bool made = false; // by this call, where nothing was
    Descriptor opened;
    bool marksShares = true;
    for (int attempt = 0; attempt < 3 && opened.Get() < 0; ++attempt) {
        Descriptor looked(::open(path, O_PATH | O_CLOEXEC));
        if (looked.Get() >= 0) {
            existed = true;
            if (::fstat(looked.Get(), &status) != 0)
                return FailErrnoForPath(path), INVALID_HANDLE_VALUE;
            if (!S_ISREG(status.st_mode) || IsOnKernelFileSystem(looked.Get()))
                return Fail(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
            if (writing && RefuseReadOnly(status))
                return INVALID_HANDLE_VALUE;
            if (flags & O_EXCL)
                return FailWith(EEXIST), INVALID_HANDLE_VALUE;
            const std::string self = SelfPath(looked.Get());
            const int reopen = flags & ~(O_CREAT | O_EXCL);
            opened = Descriptor(::open(self.c_str(), reopen));
            if (opened.Get() < 0 && writing && !(desiredAccess & GENERIC_READ) && errno == EACCES) {
                opened = Descriptor(::open(self.c_str(), (reopen & ~O_RDWR) | O_WRONLY));
                marksShares = false; // a file this process may only write: it takes no part
            }
            if (opened.Get() < 0)
                return FailErrnoForPath(path), INVALID_HANDLE_VALUE;
            break;
        }
        if (errno != ENOENT || !(flags & O_CREAT))
            return FailErrnoForPath(path), INVALID_HANDLE_VALUE;
        existed = false;
        opened = Descriptor(::open(path, flags | O_EXCL, mode));
        made = opened.Get() >= 0;
        if (opened.Get() < 0 && errno != EEXIST)
            return FailErrnoForPath(path), INVALID_HANDLE_VALUE;
        // EEXIST: made meanwhile, so looked at again; or a link to nothing, below.
    }
    if (opened.Get() < 0) {
        // A link that leads nowhere: the file is made where it leads, as Windows makes it. Which
        // file that is cannot be told from one made there by another meanwhile, so it is given
        // no security entries (it was made without group or other access in any case).
        opened = Descriptor(::open(path, flags, mode));
        if (opened.Get() < 0)
            return FailErrnoForPath(path), INVALID_HANDLE_VALUE;
    }
    const int descriptor = opened.Get();
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        IsOnKernelFileSystem(descriptor) ||
        ::fcntl(descriptor, F_SETFL, flags & ~(O_NONBLOCK | O_CREAT | O_EXCL)) != 0)
        return Fail(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    if (marksShares) {
        if (DWORD code = EnterShareMode(descriptor, ShareableAccessOf(desiredAccess), shareMode))
            return Fail(code), INVALID_HANDLE_VALUE;
    }
    if (descriptorSecurity && made) {
        PSID owner = const_cast<BYTE*>(descriptorSecurity->ownerSid);
        const DWORD information =
            DACL_SECURITY_INFORMATION | (IsValidSid(owner) ? OWNER_SECURITY_INFORMATION : 0);
        if (DWORD error =
                detail::ApplySecurity(descriptor, information, owner, &descriptorSecurity->dacl)) {
            ::unlink(path);
            return Fail(error), INVALID_HANDLE_VALUE;
        }
    }
    if (truncate && ::ftruncate(descriptor, 0) != 0)
        return FailErrnoForPath(path), INVALID_HANDLE_VALUE;
    opened.Release();
    bool reportsExisting =
        creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return InsertFileHandle(descriptor);
}

DWORD GetFileType(HANDLE handle) {
    struct stat status;
    int descriptor = Enter("GetFileType", handle);
    if (descriptor < 0 || (::fstat(descriptor, &status) != 0 && FailErrno()))
        return FILE_TYPE_UNKNOWN;
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(status.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(status.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL GetFileSizeEx(HANDLE handle, std::int64_t* size) {
    struct stat status;
    int descriptor = Enter("GetFileSizeEx", handle);
    if (descriptor < 0)
        return false;
    if (::fstat(descriptor, &status) != 0)
        return FailErrno();
    *size = status.st_size;
    return true;
}

BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information) {
    struct stat status;
    int descriptor = Enter("GetFileInformationByHandle", handle);
    if (descriptor < 0)
        return false;
    if (::fstat(descriptor, &status) != 0)
        return FailErrno();
    auto device = static_cast<std::uint64_t>(status.st_dev);
    auto index = static_cast<std::uint64_t>(status.st_ino);
    auto size = static_cast<std::uint64_t>(status.st_size);
    information->dwFileAttributes = AttributesOfStatus(status);
    if (IsMountPoint(descriptor, status))
        information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    information->ftCreationTime = FileTimeFromTimespec(status.st_ctim);
    information->ftLastAccessTime = FileTimeFromTimespec(status.st_atim);
    information->ftLastWriteTime = FileTimeFromTimespec(status.st_mtim);
    information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size);
    information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(index);
    return true;
}

std::FILE* OpenStreamOnHandle(HANDLE handle, const char* mode) {
    int descriptor = Enter("OpenStreamOnHandle", handle);
    int own = descriptor < 0 ? -1 : ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor >= 0 && own < 0)
        FailErrno();
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (own < 0)
        return Fail(error), nullptr;
    std::FILE* stream = ::fdopen(own, mode);
    if (stream == nullptr) {
        FailErrno();
        ::close(own);
    }
    return stream;
}

std::string GetFinalPathNameByHandleW(HANDLE handle) {
    int descriptor = Enter("GetFinalPathNameByHandleW", handle);
    if (descriptor < 0)
        return {};
    const std::string link = SelfPath(descriptor);
    std::string path(PATH_MAX, '\0');
    ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length < 0)
        return FailErrno(), std::string();
    if (static_cast<std::size_t>(length) == path.size())
        return Fail(ERROR_FILENAME_EXCED_RANGE), std::string();
    path.resize(static_cast<std::size_t>(length));
    return path;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
    *read = 0;
    int descriptor = Enter("ReadFile", handle);
    if (descriptor < 0)
        return false;
    std::int64_t offset = overlapped ? OffsetOf(*overlapped) : -1;
    auto* bytes = static_cast<char*>(buffer);
    // A disk file delivers all that was asked unless the end comes first.
    while (*read < toRead) {
        ssize_t count = offset < 0
                            ? ::read(descriptor, bytes + *read, toRead - *read)
                            : ::pread(descriptor, bytes + *read, toRead - *read, offset + *read);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return FailErrno();
        }
        if (count == 0)
            break;
        *read += static_cast<DWORD>(count);
    }
    return true;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written,
               OVERLAPPED* overlapped) {
    *written = 0;
    int descriptor = Enter("WriteFile", handle);
    if (descriptor < 0)
        return false;
    int error;
    // On a descriptor opened with O_APPEND, Linux's pwrite appends whatever the offset, as a
    // Windows handle with FILE_APPEND_DATA alone does.
    *written = static_cast<DWORD>(
        WriteAll(descriptor, buffer, toWrite, overlapped ? OffsetOf(*overlapped) : -1, error));
    return error == 0 || FailWith(error);
}

BOOL SetFilePointerEx(HANDLE handle, std::int64_t distance, std::int64_t* newPosition,
                      DWORD moveMethod) {
    int descriptor = Enter("SetFilePointerEx", handle);
    if (descriptor < 0)
        return false;
    int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
                 : moveMethod == FILE_CURRENT ? SEEK_CUR
                 : moveMethod == FILE_END     ? SEEK_END
                                              : -1;
    if (whence < 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (moveMethod == FILE_BEGIN && distance < 0)
        return Fail(ERROR_NEGATIVE_SEEK);
    off_t position = ::lseek(descriptor, distance, whence);
    if (position < 0)
        return errno == EINVAL ? Fail(ERROR_NEGATIVE_SEEK) : FailErrno();
    if (newPosition)
        *newPosition = position;
    return true;
}

BOOL SetEndOfFile(HANDLE handle) {
    int descriptor = Enter("SetEndOfFile", handle);
    if (descriptor < 0)
        return false;
    off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    return (position >= 0 && ::ftruncate(descriptor, position) == 0) || FailErrno();
}

BOOL FlushFileBuffers(HANDLE handle) {
    int descriptor = Enter("FlushFileBuffers", handle);
    if (descriptor < 0)
        return false;
    return ::fsync(descriptor) == 0 || FailErrno();
}

BOOL SetFileTime(HANDLE handle, const FILETIME* /*creation*/, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
    int descriptor = Enter("SetFileTime", handle);
    if (descriptor < 0)
        return false;
    // Times before 1601 have the high bit set; Windows refuses them rather than wrap them into
    // a far future.
    for (const FILETIME* time : {lastAccess, lastWrite})
        if (time && FileTimeTicks(*time) > static_cast<std::uint64_t>(INT64_MAX))
            return Fail(ERROR_INVALID_PARAMETER);
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (lastAccess)
        times[0] = TimespecFromFileTime(*lastAccess);
    if (lastWrite)
        times[1] = TimespecFromFileTime(*lastWrite);
    return ::futimens(descriptor, times) == 0 || FailErrno();
}

DWORD GetFileAttributesW(const char* systemPath) {
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (Injected("GetFileAttributesW"))
        return INVALID_FILE_ATTRIBUTES;
    struct stat status;
    DWORD attributes = FileAttributesAt(AT_FDCWD, path, status);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        FailErrnoForPath(path);
    return attributes;
}

BOOL SetFileAttributesW(const char* systemPath, DWORD attributes) {
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (Injected("SetFileAttributesW"))
        return false;
    // The entry is looked at and changed as one inode opened as itself: a name swapped for a
    // link between the two steps cannot carry the change to the link's target.
    Descriptor entry(::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.Get() < 0)
        return FailErrnoForPath(path);
    return SetAttributesOfEntry(entry.Get(), attributes);
}

BOOL SetFileAttributesByHandle(HANDLE handle, DWORD attributes) {
    int descriptor = Enter("SetFileAttributesByHandle", handle);
    if (descriptor < 0)
        return false;
    return SetAttributesOfEntry(descriptor, attributes);
}

BOOL CreateDirectoryW(const char* systemPath, const SECURITY_ATTRIBUTES* security) {
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (Injected("CreateDirectoryW"))
        return false;
    const SECURITY_DESCRIPTOR* descriptor = security ? security->lpSecurityDescriptor : nullptr;
    if (::mkdir(path, descriptor ? 0700 : 0777) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Fail(ERROR_PATH_NOT_FOUND);
        return FailErrno(OperationFamily::Directory);
    }
    if (!descriptor)
        return true;
    // The folder made is opened at its name once and given its security only when it is this
    // account's: another account's folder put in its place meanwhile is left as it is.
    Descriptor made(::open(path, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    if (made.Get() < 0 || ::fstat(made.Get(), &status) != 0)
        return FailErrnoForPath(path, OperationFamily::Directory);
    if (status.st_uid != ::geteuid())
        return Fail(ERROR_ACCESS_DENIED);
    const DWORD error =
        detail::ApplySecurity(made.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              const_cast<BYTE*>(descriptor->ownerSid), &descriptor->dacl);
    if (error == ERROR_SUCCESS)
        return true;
    ::rmdir(path);
    return Fail(error);
}

BOOL RemoveDirectoryW(const char* systemPath) {
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (Injected("RemoveDirectoryW"))
        return false;
    struct stat status;
    DWORD attributes = FileAttributesAt(AT_FDCWD, path, status);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FailErrnoForPath(path);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(ERROR_DIRECTORY);
    if (RefuseReadOnly(status))
        return false;
    int result = S_ISLNK(status.st_mode) ? ::unlink(path) : ::rmdir(path);
    if (result == 0)
        return true;
    return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                                : Win32ErrorFromErrno(errno, OperationFamily::Directory));
}

BOOL DeleteFileW(const char* systemPath) {
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (Injected("DeleteFileW"))
        return false;
    struct stat status;
    if (::lstat(path, &status) != 0)
        return FailErrnoForPath(path);
    if (S_ISDIR(status.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    if (RefuseReadOnly(status))
        return false;
    Descriptor held;
    if (DWORD code = EnterForDeletion(AT_FDCWD, path, held))
        return Fail(code);
    return ::unlink(path) == 0 || FailErrnoForPath(path);
}

BOOL CopyFileW(const char* systemExisting, const char* systemTarget, BOOL failIfExists) {
    const std::string nativeExisting = NativePath(systemExisting);
    const char* existing = nativeExisting.c_str();
    const std::string nativeTarget = NativePath(systemTarget);
    const char* target = nativeTarget.c_str();
    if (Injected("CopyFileW"))
        return false;
    return CopyFile(existing, target, failIfExists != FALSE);
}

BOOL SetFileExecutable(const char* systemPath) {
    const std::string nativePath = NativePath(systemPath);
    const char* path = nativePath.c_str();
    if (Injected("SetFileExecutable"))
        return false;
    // Every step acts on the one inode opened here, so a name swapped for a link meanwhile
    // cannot carry the change to the link's target.
    Descriptor file(::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0)
        return FailErrnoForPath(path);
    struct stat status;
    if (::fstat(file.Get(), &status) != 0)
        return FailErrno();
    if (!S_ISREG(status.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    // Each read bit (0444) shifted onto its execute bit (0111). A descriptor opened for its path
    // only cannot be given to fchmod; its /proc entry names that same inode.
    const mode_t mode = (status.st_mode & 07777) | ((status.st_mode & 0444) >> 2);
    const std::string self = SelfPath(file.Get());
    return ::chmod(self.c_str(), mode) == 0 || FailErrno();
}

BOOL MoveFileExW(const char* systemExisting, const char* systemTarget, DWORD flags) {
    const std::string nativeExisting = NativePath(systemExisting);
    const char* existing = nativeExisting.c_str();
    const std::string nativeTarget = NativePath(systemTarget);
    const char* target = nativeTarget.c_str();
    if (Injected("MoveFileExW"))
        return false;
    // Both folders are opened once and every step goes through them; the source is looked at
    // as the entry opened there (a link as itself), and that entry is what is moved or copied.
    auto [sourceFolder, sourceName] = SplitPath(existing);
    auto [targetFolder, targetName] = SplitPath(target);
    MovePlace from{Descriptor(::open(sourceFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                   std::move(sourceName)};
    if (from.folder.Get() < 0)
        return FailErrnoForPath(existing);
    Descriptor source(
        ::openat(from.folder.Get(), from.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat sourceStatus, targetStatus;
    if (source.Get() < 0 || ::fstat(source.Get(), &sourceStatus) != 0)
        return FailErrnoForPath(existing);
    MovePlace to{Descriptor(::open(targetFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                 std::move(targetName)};
    if (to.folder.Get() < 0)
        return FailErrnoForPath(target, OperationFamily::Directory);
    // Moving takes the source's name away and replacing takes the target's: both files are held
    // for deletion until the move is made.
    Descriptor heldSource, heldTarget;
    if (DWORD code = EnterForDeletion(from.folder.Get(), from.name.c_str(), heldSource))
        return Fail(code);
    if (::fstatat(to.folder.Get(), to.name.c_str(), &targetStatus, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING))
            return Fail(ERROR_ALREADY_EXISTS);
        // Windows never replaces a directory, nor puts a directory in a file's place.
        if (S_ISDIR(targetStatus.st_mode) || S_ISDIR(sourceStatus.st_mode))
            return Fail(ERROR_ACCESS_DENIED);
        if (RefuseReadOnly(targetStatus))
            return false;
        if (DWORD code = EnterForDeletion(to.folder.Get(), to.name.c_str(), heldTarget))
            return Fail(code);
    } else if (errno != ENOENT) {
        return FailErrnoForPath(target);
    }
    if (::renameat(from.folder.Get(), from.name.c_str(), to.folder.Get(), to.name.c_str()) != 0) {
        if (errno != EXDEV)
            return FailErrnoForPath(target, OperationFamily::Directory);
        if (!(flags & MOVEFILE_COPY_ALLOWED))
            return Fail(ERROR_NOT_SAME_DEVICE);
        if (!MoveAcrossFileSystems(source.Get(), sourceStatus, from, to, target))
            return false;
    } else if (StillHolds(from, sourceStatus) && !IsSameEntry(from, to)) {
        // A rename between two hard links of one file leaves both names in place and reports
        // success; the target already names the file, so the move is the source's name going
        // away. Told after the rename, from what it left at the source's name.
        if (::unlinkat(from.folder.Get(), from.name.c_str(), 0) != 0)
            return FailErrnoForPath(existing);
    }
    if (!(flags & MOVEFILE_WRITE_THROUGH))
        return true;
    Descriptor flushed(::openat(to.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int error = flushed.Get() < 0 ? errno : FlushDirectory(flushed.Get());
    return error == 0 || FailWith(error);
}

BOOL ExchangeNames(const char* systemFirst, const char* systemSecond, DWORD flags) {
    const std::string first = NativePath(systemFirst);
    const std::string second = NativePath(systemSecond);
    if (Injected("ExchangeNames"))
        return false;
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
            return Fail(ERROR_NOT_SUPPORTED);
        struct stat status;
        const char* named = ::lstat(first.c_str(), &status) != 0 ? first.c_str() : second.c_str();
        return Fail(Win32ErrorFromErrnoForPath(error, OperationFamily::Directory, named));
    }
    if (!(flags & MOVEFILE_WRITE_THROUGH))
        return true;
    const std::string firstFolder = SplitPath(first.c_str()).first;
    const std::string secondFolder = SplitPath(second.c_str()).first;
    int error = FlushDirectory(firstFolder);
    if (error == 0 && secondFolder != firstFolder)
        error = FlushDirectory(secondFolder);
    return error == 0 || FailWith(error);
}

unsigned GetTempFileNameW(const char* systemDirectory, const char* prefix, unsigned unique,
                          std::string& tempFileName) {
    const std::string nativeDirectory = NativePath(systemDirectory);
    const char* directory = nativeDirectory.c_str();
    if (Injected("GetTempFileNameW"))
        return 0;
    if (unique != 0) {
        tempFileName = TempName(directory, prefix, unique);
        return unique & 0xFFFFu;
    }
    static std::atomic<unsigned> next{static_cast<unsigned>(::getpid()) * 7919u +
                                      static_cast<unsigned>(std::time(nullptr))};
    for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
        unsigned number = next.fetch_add(1, std::memory_order_relaxed) & 0xFFFFu;
        if (number == 0)
            continue;
        std::string name = TempName(directory, prefix, number);
        int descriptor =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, newFileMode);
        if (descriptor >= 0) {
            ::close(descriptor);
            tempFileName = std::move(name);
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        if (errno == EEXIST)
            continue;
        if (errno == ENOENT || errno == ENOTDIR)
            return Fail(ERROR_DIRECTORY), 0;
        return FailErrnoForPath(name.c_str()), 0;
    }
    return Fail(ERROR_FILE_EXISTS), 0;
}

std::string GetCurrentDirectoryW() {
    if (Injected("GetCurrentDirectoryW"))
        return {};
    std::string path(PATH_MAX, '\0');
    if (::getcwd(path.data(), path.size()) == nullptr)
        return FailErrno(), std::string();
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
}

bool IsLocalTimeVolume(const char*) noexcept {
    return false;
}

} // namespace win32
