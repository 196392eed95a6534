#include "win32/FolderEntries.h"

#include "win32/Accounts.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/NativePath.h"
#include "win32/internal/DescriptorIO.h"
#include "win32/internal/EntryHandle.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/FileMark.h"
#include "win32/internal/FileSecurity.h"
#include "win32/internal/FileStatus.h"
#include "win32/internal/KernelObjectTable.h"
#include "win32/internal/ShareModes.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace win32 {

namespace {

using detail::FileDescriptorOf;
using detail::HandOutEntry;
using detail::InsertFileHandle;

constexpr mode_t newFolderMode = 0777;
constexpr mode_t newFileMode = 0666;
// Attempts at a name that another process changes between two of our steps.
constexpr int attempts = 3;

HANDLE Fail(DWORD code) noexcept {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

HANDLE FailWith(int error, OperationFamily family) noexcept {
    return Fail(Win32ErrorFromErrno(error, family));
}

// The code for a folder that could not be opened: a missing one is no path, and something else
// than a folder is no folder.
DWORD FolderError(int error) noexcept {
    if (error == ENOENT)
        return ERROR_PATH_NOT_FOUND;
    if (error == ENOTDIR)
        return ERROR_DIRECTORY;
    return Win32ErrorFromErrno(error, OperationFamily::Directory);
}

// What a call takes as the name of an entry.
enum class NameKind {
    Listed, // a name a listing gave: whatever the file system holds, a '\\' included
    New,    // a name to make: one of the system's, in which a '\\' would separate
};

// One name of a folder: never a path, never a step out of it.
bool IsSingleName(std::string_view name, NameKind kind) noexcept {
    const char* separators = kind == NameKind::Listed ? "/" : "/\\";
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(separators) == std::string_view::npos;
}

// The descriptor of a folder handle, with the failure hook asked first; -1 with the last error
// set otherwise.
int EnterFolder(std::string_view operation, HANDLE folder) noexcept {
    if (DWORD code = TakeInjectedFailure(operation)) {
        SetLastError(code);
        return -1;
    }
    return FileDescriptorOf(folder);
}

// The descriptor of a folder handle for a call on its entry `name`, which must be a single name
// of that kind; -1 with the last error set otherwise.
int EnterFolderFor(std::string_view operation, HANDLE folder, const char* name,
                   NameKind kind) noexcept {
    int parent = EnterFolder(operation, folder);
    if (parent >= 0 && (!name || !IsSingleName(name, kind))) {
        SetLastError(ERROR_INVALID_NAME);
        return -1;
    }
    return parent;
}

// The folder `name` of `parent`, opened without following a link; made when missing with
// `create`, and put in place of a link with `replaceLink`. -1 with `code` set otherwise.
int OpenChildFolder(int parent, const std::string& name, bool create, bool replaceLink,
                    DWORD& code) noexcept {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        const int error = errno;
        if (error == ENOENT) {
            if (!create) {
                code = ERROR_PATH_NOT_FOUND;
                return -1;
            }
            if (::mkdirat(parent, name.c_str(), newFolderMode) != 0 && errno != EEXIST) {
                code = Win32ErrorFromErrno(errno, OperationFamily::Directory);
                return -1;
            }
            continue;
        }
        struct stat status;
        if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode)) {
            if (!replaceLink) {
                code = ERROR_STOPPED_ON_SYMLINK;
                return -1;
            }
            if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) {
                code = Win32ErrorFromErrno(errno, OperationFamily::Directory);
                return -1;
            }
            continue;
        }
        code = FolderError(error);
        return -1;
    }
    code = ERROR_PATH_NOT_FOUND; // the name kept changing under us
    return -1;
}

// What a removal of a file entry may take besides regular files and links.
enum class FileEntryKinds {
    FilesAndLinks, // what a new file may replace: never a pipe or a device someone put there
    AllButFolders, // what deleting may take: also a pipe, a socket or a device node left behind
};

// For the removal of the entry `name` of `parent` that a look (`entry`) found to be the file a
// listing gave: holds it for the unlink, a regular file opened for reading and taking part with
// delete access as EnterForDeletion does (refused with ERROR_SHARING_VIOLATION), anything else as
// itself. What was held is told after the unlink (LostListedLink): a file put at the name since
// the look may be held and unlinked in its place. The unlink is the step Windows takes through
// SetFileInformationByHandle on the file it opened: the failure hook is asked under that name, so
// a test can act right before it.
DWORD HoldListedEntry(int parent, const char* name, const EntryStatus& entry,
                      Descriptor& held) noexcept {
    if (S_ISREG(entry.mode)) {
        held = Descriptor(
            ::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (held.Get() >= 0) {
            constexpr DWORD shareAll = ShareableRead | ShareableWrite | ShareableDelete;
            if (DWORD code = EnterShareMode(held.Get(), ShareableDelete, shareAll))
                return code;
            return TakeInjectedFailure("SetFileInformationByHandle");
        }
    }
    held = Descriptor(::openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (held.Get() < 0)
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    return TakeInjectedFailure("SetFileInformationByHandle");
}

// After the name of the entry held as `held` was unlinked: whether that was the file listed
// (`entry`, whose links the look counted) and it lost the link. Linux unlinks a name, never a
// file: one put at the name since the look went in its place otherwise.
bool LostListedLink(const Descriptor& held, const EntryStatus& entry) noexcept {
    struct stat after;
    return ::fstat(held.Get(), &after) == 0 &&
           static_cast<std::uint64_t>(after.st_ino) == entry.index && after.st_nlink < entry.links;
}

// The code of an unlink of the name `name` of `parent` refused with `refusal` for what stands
// there: when that is not the entry held as `held`, what was refused is another's, and the entry
// asked for is not at the name (ERROR_FILE_NOT_FOUND).
DWORD UnlinkFailure(int parent, const char* name, int held, DWORD refusal) noexcept {
    struct stat mine, now;
    const bool there = ::fstat(held, &mine) == 0 &&
                       ::fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                       now.st_dev == mine.st_dev && now.st_ino == mine.st_ino;
    return there ? refusal : ERROR_FILE_NOT_FOUND;
}

// Removes the entry `name` of `parent` as DeleteFileW does, without following a link: 0,
// ERROR_FILE_NOT_FOUND when there is none, or the code of the refusal; ERROR_BUSY for a mount
// point, which cannot go without an unmount. With `listed`, only the file of that inode number:
// ERROR_FILE_NOT_FOUND when another stands at the name, also one that went in its place
// (HoldListedEntry).
DWORD RemoveFileEntry(int parent, const char* name, FileEntryKinds kinds,
                      const std::uint64_t* listed = nullptr) noexcept {
    EntryStatus entry;
    if (!EntryStatusAt(parent, name, entry))
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    // What is mounted there has numbers of its own volume; it is refused below all the same.
    if (listed && !entry.mountRoot && entry.index != *listed)
        return ERROR_FILE_NOT_FOUND;
    const bool fileOrLink = S_ISREG(entry.mode) || S_ISLNK(entry.mode);
    const bool removable =
        fileOrLink || (kinds == FileEntryKinds::AllButFolders && !S_ISDIR(entry.mode));
    // A new file takes the place of no mount point, a mounted folder's neither: the caller learns
    // that what is there is in use, not merely a folder. Deleting refuses a folder first, as
    // DeleteFileW does.
    if (entry.mountRoot && (removable || kinds == FileEntryKinds::FilesAndLinks))
        return ERROR_BUSY;
    if (!removable)
        return ERROR_ACCESS_DENIED;
    if (IsReadOnlyMode(entry.mode))
        return ERROR_ACCESS_DENIED;
    // Only a file can be held by an open that denies deletion; opening anything else (a device)
    // could do more than look.
    Descriptor held;
    if (listed) {
        if (DWORD code = HoldListedEntry(parent, name, entry, held))
            return code;
    } else if (DWORD code = fileOrLink ? EnterForDeletion(parent, name, held) : ERROR_SUCCESS) {
        return code;
    }
    if (::unlinkat(parent, name, 0) != 0) {
        const DWORD code =
            errno == EBUSY ? ERROR_BUSY : Win32ErrorFromErrno(errno, OperationFamily::File);
        return listed ? UnlinkFailure(parent, name, held.Get(), code) : code;
    }
    return listed && !LostListedLink(held, entry) ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

// What a removal of the folder open as `held`, listed as `name` of `parent`, that ended with
// `code` did to it: removed once it has no link left; refused for itself when it still stands at
// the name; otherwise what was removed or refused in its place was another entry put at the name,
// and the folder held is not there (ERROR_FILE_NOT_FOUND).
DWORD HeldFolderOutcome(int parent, const char* name, int held, DWORD code) noexcept {
    if (code != ERROR_SUCCESS)
        return UnlinkFailure(parent, name, held, code);
    struct stat folder;
    if (::fstat(held, &folder) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    return folder.st_nlink == 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Removes the empty folder `name` of `parent` as RemoveDirectoryW does, a link in its place as a
// link: 0 or the code of the refusal (ERROR_BUSY for a mount point). With `held`, the folder open
// as that descriptor only, told afterwards (HeldFolderOutcome); the unlink is the step Windows
// takes through SetFileInformationByHandle, as for a file (HoldListedEntry).
DWORD RemoveFolderEntry(int parent, const char* name, int held = -1) noexcept {
    EntryStatus entry;
    if (!EntryStatusAt(parent, name, entry))
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    if (entry.mountRoot)
        return ERROR_BUSY;
    const bool link = S_ISLNK(entry.mode);
    DWORD code = !link && !S_ISDIR(entry.mode) ? ERROR_DIRECTORY
                 : IsReadOnlyMode(entry.mode)  ? ERROR_ACCESS_DENIED
                 : held >= 0                   ? TakeInjectedFailure("SetFileInformationByHandle")
                                               : ERROR_SUCCESS;
    if (code == ERROR_SUCCESS && ::unlinkat(parent, name, link ? 0 : AT_REMOVEDIR) != 0)
        code = errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                               : Win32ErrorFromErrno(errno, OperationFamily::Directory);
    return held >= 0 ? HeldFolderOutcome(parent, name, held, code) : code;
}

// Renames the entry `existing` of `parent` to `newName`; without `replace`, what holds the new
// name stays and the call fails with ERROR_ALREADY_EXISTS (183), as MoveFileExW without
// MOVEFILE_REPLACE_EXISTING does. 0 or the code.
DWORD RenameEntry(int parent, const char* existing, const char* newName, bool replace) noexcept {
    if (replace) {
        if (::renameat(parent, existing, parent, newName) == 0)
            return ERROR_SUCCESS;
        return Win32ErrorFromErrno(errno, OperationFamily::File);
    }
    if (::renameat2(parent, existing, parent, newName, RENAME_NOREPLACE) == 0)
        return ERROR_SUCCESS;
    if (errno != EINVAL)
        return errno == EEXIST ? ERROR_ALREADY_EXISTS
                               : Win32ErrorFromErrno(errno, OperationFamily::File);
    // A file system that cannot rename without replacing: the new name is made as a second link,
    // which never replaces anything, and the old one is removed.
    if (::linkat(parent, existing, parent, newName, 0) != 0)
        return errno == EEXIST ? ERROR_ALREADY_EXISTS
                               : Win32ErrorFromErrno(errno, OperationFamily::File);
    ::unlinkat(parent, existing, 0);
    return ERROR_SUCCESS;
}

// Whether a file system is mounted on the entry `name` of `parent`, a file bound there too.
bool IsMountRootAt(int parent, const char* name) noexcept {
    EntryStatus entry;
    return EntryStatusAt(parent, name, entry) && entry.mountRoot;
}

} // namespace

HANDLE OpenEntryW(HANDLE folder, const char* name) {
    if (!name)
        return Fail(ERROR_INVALID_PARAMETER);
    Descriptor entry;
    if (folder == nullptr) {
        const std::string path = NativePath(name);
        if (DWORD code = TakeInjectedFailure("OpenEntryW"))
            return Fail(code);
        entry = Descriptor(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.Get() < 0)
            return Fail(Win32ErrorFromErrnoForPath(errno, OperationFamily::File, path.c_str()));
    } else {
        int parent = EnterFolder("OpenEntryW", folder);
        if (parent < 0)
            return INVALID_HANDLE_VALUE;
        if (!IsSingleName(name, NameKind::Listed))
            return Fail(ERROR_INVALID_NAME);
        entry = Descriptor(::openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.Get() < 0)
            return FailWith(errno, OperationFamily::File);
    }
    return HandOutEntry(std::move(entry));
}

HANDLE OpenEntryWithoutLinksW(const char* path) {
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::string native = NativePath(path);
    if (DWORD code = TakeInjectedFailure("OpenEntryWithoutLinksW"))
        return Fail(code);
    if (native.empty())
        return Fail(ERROR_INVALID_NAME);
    std::vector<std::string> names;
    for (std::size_t begin = 0; begin <= native.size();) {
        std::size_t end = native.find('/', begin);
        if (end == std::string::npos)
            end = native.size();
        const std::string_view name(native.data() + begin, end - begin);
        if (name == "..")
            return Fail(ERROR_INVALID_NAME);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        begin = end + 1;
    }
    Descriptor current(
        ::open(native.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.Get() < 0)
        return FailWith(errno, OperationFamily::Directory);
    if (names.empty())
        return HandOutEntry(std::move(current));
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        DWORD code = ERROR_SUCCESS;
        Descriptor child(OpenChildFolder(current.Get(), names[i], false, false, code));
        if (child.Get() < 0)
            return Fail(code);
        current = std::move(child);
    }
    Descriptor entry(
        ::openat(current.Get(), names.back().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.Get() < 0)
        return FailWith(errno, OperationFamily::File);
    return HandOutEntry(std::move(entry));
}

BOOL ListFolderW(HANDLE folder, std::vector<ListedEntry>& entries) {
    int fd = EnterFolder("ListFolderW", folder);
    if (fd < 0)
        return FALSE;
    entries.clear();
    // Where a listing gives other numbers than the entries' own, each entry is looked at for its
    // own; one gone meanwhile keeps the listed number, and is found gone when it is reached.
    const bool ownNumbers = ListsOwnInodeNumbers(fd);
    // Once the first records came in, the hook is asked for the reads that follow, as Windows
    // reads a folder's entries by its handle a batch at a time.
    bool begun = false;
    DWORD injected = ERROR_SUCCESS;
    int error = VisitDirectory(fd, [&](const dirent& item) {
        if (!begun) {
            begun = true;
            injected = TakeInjectedFailure("GetFileInformationByHandleEx");
        }
        std::string_view name = item.d_name;
        if (name == "." || name == "..")
            return;
        auto index = static_cast<std::uint64_t>(item.d_ino);
        struct stat status;
        if (!ownNumbers && ::fstatat(fd, item.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            index = static_cast<std::uint64_t>(status.st_ino);
        // A file system that does not say (DT_UNKNOWN) may have listed a folder.
        entries.push_back({item.d_name, item.d_type == DT_DIR || item.d_type == DT_UNKNOWN, index});
    });
    if (injected != ERROR_SUCCESS) {
        SetLastError(injected);
        return FALSE;
    }
    // Removed while open, before or during the listing: the kernel reads no records of a folder
    // removed (ENOENT), which could go only once it held nothing, so neither does it now.
    if (error == ENOENT) {
        entries.clear();
        return TRUE;
    }
    if (error != 0) {
        SetLastError(FolderError(error));
        return FALSE;
    }
    return TRUE;
}

HANDLE OpenParentFolderW(HANDLE folder) {
    int fd = EnterFolder("OpenParentFolderW", folder);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return FailWith(errno, OperationFamily::Directory);
    return InsertFileHandle(parent);
}

HANDLE OpenFolderBelowW(HANDLE folder, const char* relativePath, BOOL create) {
    if (!relativePath)
        return Fail(ERROR_INVALID_PARAMETER);
    if (folder == nullptr) {
        const std::string path = NativePath(relativePath);
        if (DWORD code = TakeInjectedFailure("OpenFolderBelowW"))
            return Fail(code);
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return Fail(FolderError(errno));
        return InsertFileHandle(fd);
    }
    int start = EnterFolder("OpenFolderBelowW", folder);
    if (start < 0)
        return INVALID_HANDLE_VALUE;
    std::vector<std::string> names;
    std::string_view rest = relativePath;
    while (!rest.empty()) {
        std::size_t separator = rest.find_first_of("/\\");
        std::string_view name = rest.substr(0, separator);
        rest =
            separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return Fail(ERROR_INVALID_NAME);
        names.emplace_back(name);
    }
    Descriptor current(::openat(start, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.Get() < 0)
        return FailWith(errno, OperationFamily::Directory);
    for (std::size_t i = 0; i < names.size(); ++i) {
        DWORD code = ERROR_SUCCESS;
        const bool last = i + 1 == names.size();
        Descriptor child(OpenChildFolder(current.Get(), names[i], create, create && last, code));
        if (child.Get() < 0)
            return Fail(code == ERROR_DIRECTORY && IsMountRootAt(current.Get(), names[i].c_str())
                            ? ERROR_BUSY
                            : code);
        current = std::move(child);
    }
    return InsertFileHandle(current.Release());
}

namespace {

// The mode a new file is made with: without group or other access for a moment even when it is
// to get a security descriptor.
mode_t NewFileMode(const SECURITY_ATTRIBUTES* security) noexcept {
    return security && security->lpSecurityDescriptor ? 0600 : newFileMode;
}

// The security descriptor of `security`, if any, given to the file open as `fd`. 0 or the code.
DWORD ApplyFileSecurity(int fd, const SECURITY_ATTRIBUTES* security) noexcept {
    const SECURITY_DESCRIPTOR* descriptor = security ? security->lpSecurityDescriptor : nullptr;
    if (!descriptor)
        return ERROR_SUCCESS;
    PSID owner = const_cast<BYTE*>(descriptor->ownerSid);
    const DWORD information =
        DACL_SECURITY_INFORMATION | (IsValidSid(owner) ? OWNER_SECURITY_INFORMATION : 0);
    return detail::ApplySecurity(fd, information, owner, &descriptor->dacl);
}

// The same for the file just made as `name` of `parent`, which is removed again when that fails.
DWORD ApplyNewFileSecurity(int parent, const char* name, int fd,
                           const SECURITY_ATTRIBUTES* security) noexcept {
    const DWORD code = ApplyFileSecurity(fd, security);
    if (code != ERROR_SUCCESS)
        ::unlinkat(parent, name, 0);
    return code;
}

// A new file of its own at the free name `name` of `parent`, with `security` and `mark`, open
// with `flags`; `code` says why not (ERROR_FILE_EXISTS: the name was taken meanwhile). The file
// is made unnamed, given both and only then linked at the name, which a link never replaces: a
// kill or a power loss at any step leaves the name free or holding the whole file, never one
// without its mark, which would be no file of its own at the next open. A file system without
// unnamed files gets it made at the name and marked there.
Descriptor MakeOwnFile(int parent, const char* name, int flags, const SECURITY_ATTRIBUTES* security,
                       const char* mark, DWORD& code) noexcept {
    Descriptor made(::openat(parent, ".", (flags & ~(O_NOFOLLOW | O_APPEND)) | O_TMPFILE,
                             NewFileMode(security)));
    if (made.Get() >= 0) {
        if ((code = ApplyFileSecurity(made.Get(), security)) != ERROR_SUCCESS ||
            (code = detail::SetMarkOnDescriptor(made.Get(), mark)) != ERROR_SUCCESS)
            return {};
        const std::string self = "/proc/self/fd/" + std::to_string(made.Get());
        if (::linkat(AT_FDCWD, self.c_str(), parent, name, AT_SYMLINK_FOLLOW) == 0)
            return made;
        code =
            errno == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(errno, OperationFamily::File);
        return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        code = Win32ErrorFromErrno(errno, OperationFamily::File);
        return {};
    }
    made = Descriptor(::openat(parent, name, flags | O_CREAT | O_EXCL, NewFileMode(security)));
    if (made.Get() < 0) {
        code =
            errno == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(errno, OperationFamily::File);
        return {};
    }
    if ((code = ApplyNewFileSecurity(parent, name, made.Get(), security)) != ERROR_SUCCESS)
        return {};
    if ((code = detail::SetMarkOnDescriptor(made.Get(), mark)) != ERROR_SUCCESS) {
        ::unlinkat(parent, name, 0);
        return {};
    }
    return made;
}

// Gives the claimable file open as `fd` (FileMarks.h) the mark `mark`, which makes it its own; 0
// or the code. Looked at again once marked: what was written there, or a name or an access given
// to it, or another mark (another use's claim of the same file), since the look that found it
// claimable takes the mark away again (ERROR_FILE_EXISTS), so a file that holds something is never
// marked, nor one file taken for two uses.
DWORD TakeClaimableFile(int fd, const char* mark) noexcept {
    if (DWORD code = detail::SetMarkOnDescriptor(fd, mark))
        return code;
    struct stat status;
    if (::fstat(fd, &status) == 0 && status.st_nlink == 1 && status.st_uid == ::geteuid() &&
        detail::ClaimOfUnmarkedFile(status) == FileClaim::Claimable &&
        !detail::CarriesOtherMarkOnDescriptor(fd, mark))
        return ERROR_SUCCESS;
    detail::RemoveMarkOnDescriptor(fd, mark);
    return ERROR_FILE_EXISTS;
}

// The file an open-always call opened non-blocking (`flags`) handed out, blocking again and in
// its share mode, with the last error CreateFileW's OPEN_ALWAYS leaves.
HANDLE HandOutOpenedFile(Descriptor file, int flags, DWORD desiredAccess, DWORD shareMode,
                         bool created) {
    if (::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return FailWith(errno, OperationFamily::File);
    if (DWORD code = EnterShareMode(file.Get(), ShareableAccessOf(desiredAccess), shareMode))
        return Fail(code);
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return InsertFileHandle(file.Release());
}

} // namespace

HANDLE CreateFileInFolderW(HANDLE folder, const char* name, DWORD desiredAccess, DWORD shareMode,
                           const SECURITY_ATTRIBUTES* security) {
    int parent = EnterFolderFor("CreateFileInFolderW", folder, name, NameKind::New);
    if (parent < 0)
        return INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Replaced, never written through: another hard link of the file, or a link's target,
        // keeps what it holds.
        DWORD removed = RemoveFileEntry(parent, name, FileEntryKinds::FilesAndLinks);
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
            return Fail(removed);
        Descriptor file(::openat(parent, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 NewFileMode(security)));
        if (file.Get() < 0) {
            if (errno == EEXIST)
                continue; // made again meanwhile: replace that one too
            return FailWith(errno, OperationFamily::File);
        }
        if (DWORD code = ApplyNewFileSecurity(parent, name, file.Get(), security))
            return Fail(code);
        if (DWORD code = EnterShareMode(file.Get(), ShareableAccessOf(desiredAccess), shareMode))
            return Fail(code);
        return InsertFileHandle(file.Release());
    }
    return Fail(ERROR_FILE_EXISTS);
}

HANDLE OpenFileInFolderW(HANDLE folder, const char* name, DWORD desiredAccess, DWORD shareMode,
                         const SECURITY_ATTRIBUTES* security) {
    int parent = EnterFolderFor("OpenFileInFolderW", folder, name, NameKind::New);
    if (parent < 0)
        return INVALID_HANDLE_VALUE;
    if (!(desiredAccess & (GENERIC_WRITE | FILE_APPEND_DATA)))
        return Fail(ERROR_INVALID_PARAMETER);
    const bool appending = !(desiredAccess & GENERIC_WRITE);
    // Non-blocking so that a FIFO put there cannot hang the open; refused below.
    const int flags =
        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (appending ? O_APPEND : 0);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool created = false;
        int fd = ::openat(parent, name, flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::openat(parent, name, flags | O_CREAT | O_EXCL, NewFileMode(security));
            created = fd >= 0;
            if (created) {
                if (DWORD code = ApplyNewFileSecurity(parent, name, fd, security)) {
                    ::close(fd);
                    return Fail(code);
                }
            }
        }
        const int error = fd < 0 ? errno : 0;
        Descriptor file(fd);
        // Made meanwhile: look at that one.
        if (error == EEXIST)
            continue;
        // A link at the name (ELOOP), or a file that another name elsewhere holds too, is no
        // file of this folder's own: it is replaced.
        bool replace = error == ELOOP;
        if (error != 0 && !replace)
            return FailWith(error, OperationFamily::File);
        if (!replace) {
            struct stat status;
            if (::fstat(file.Get(), &status) != 0)
                return FailWith(errno, OperationFamily::File);
            if (!S_ISREG(status.st_mode) || IsReadOnlyMode(status.st_mode))
                return Fail(ERROR_ACCESS_DENIED);
            replace = status.st_nlink > 1;
        }
        if (replace) {
            file = Descriptor();
            DWORD removed = RemoveFileEntry(parent, name, FileEntryKinds::FilesAndLinks);
            if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
                return Fail(removed);
            continue;
        }
        return HandOutOpenedFile(std::move(file), flags, desiredAccess, shareMode, created);
    }
    return Fail(ERROR_FILE_EXISTS); // the name kept changing under us
}

HANDLE OpenOwnFileInFolderW(HANDLE folder, const char* name, DWORD desiredAccess, DWORD shareMode,
                            const SECURITY_ATTRIBUTES* security, const char* mark) {
    int parent = EnterFolderFor("OpenOwnFileInFolderW", folder, name, NameKind::New);
    if (parent < 0)
        return INVALID_HANDLE_VALUE;
    if (!mark || !(desiredAccess & (GENERIC_WRITE | FILE_APPEND_DATA)))
        return Fail(ERROR_INVALID_PARAMETER);
    const bool appending = !(desiredAccess & GENERIC_WRITE);
    const int flags =
        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (appending ? O_APPEND : 0);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // What holds the name is looked at as itself first: a file that is not its own is never
        // opened for writing, which a program watching it would take for a change.
        Descriptor entry(::openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.Get() < 0 && errno != ENOENT)
            return FailWith(errno, OperationFamily::File);
        if (entry.Get() < 0) {
            DWORD code = ERROR_SUCCESS;
            Descriptor made = MakeOwnFile(parent, name, flags, security, mark, code);
            if (code == ERROR_FILE_EXISTS)
                continue; // made meanwhile: look at that one
            if (code != ERROR_SUCCESS)
                return Fail(code);
            return HandOutOpenedFile(std::move(made), flags, desiredAccess, shareMode, true);
        }
        struct stat status;
        if (::fstat(entry.Get(), &status) != 0)
            return FailWith(errno, OperationFamily::File);
        const FileClaim claim =
            detail::ClaimOfDescriptor(entry.Get(), detail::DescriptorKind::EntryOnly, status, mark);
        switch (claim) {
        case FileClaim::Own:
        case FileClaim::Claimable:
            break;
        case FileClaim::MarksUnsupported:
            return Fail(ERROR_NOT_SUPPORTED);
        case FileClaim::Unknown:
            return INVALID_HANDLE_VALUE;
        default:
            return Fail(ERROR_FILE_EXISTS);
        }
        if (IsReadOnlyMode(status.st_mode))
            return Fail(ERROR_ACCESS_DENIED);
        // The very file looked at, opened again for writing through its descriptor's entry. Its
        // access stays as it is: what its owner granted since it was made is the owner's choice.
        const std::string self = "/proc/self/fd/" + std::to_string(entry.Get());
        Descriptor file(::open(self.c_str(), flags & ~O_NOFOLLOW));
        if (file.Get() < 0)
            return FailWith(errno, OperationFamily::File);
        if (claim == FileClaim::Claimable) {
            if (DWORD code = TakeClaimableFile(file.Get(), mark))
                return Fail(code);
        }
        return HandOutOpenedFile(std::move(file), flags, desiredAccess, shareMode, false);
    }
    return Fail(ERROR_FILE_EXISTS); // the name kept changing under us
}

BOOL ClaimOfEntryInFolderW(HANDLE folder, const char* name, const char* mark, FileClaim* claim) {
    int parent = EnterFolderFor("ClaimOfEntryInFolderW", folder, name, NameKind::Listed);
    if (parent < 0)
        return FALSE;
    if (!mark || !claim) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Descriptor entry(::openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (entry.Get() < 0 || ::fstat(entry.Get(), &status) != 0) {
        SetLastError(Win32ErrorFromErrno(errno, OperationFamily::File));
        return FALSE;
    }
    *claim =
        detail::ClaimOfDescriptor(entry.Get(), detail::DescriptorKind::EntryOnly, status, mark);
    return TRUE;
}

namespace {

BOOL DeleteFileInFolder(HANDLE folder, const char* name, const std::uint64_t* listed) {
    int parent = EnterFolderFor("DeleteFileInFolderW", folder, name, NameKind::Listed);
    if (parent < 0)
        return FALSE;
    if (DWORD code = RemoveFileEntry(parent, name, FileEntryKinds::AllButFolders, listed)) {
        SetLastError(code);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryInFolder(HANDLE folder, const char* name, HANDLE directory) {
    int parent = EnterFolderFor("RemoveDirectoryInFolderW", folder, name, NameKind::Listed);
    if (parent < 0)
        return FALSE;
    const int held = directory ? FileDescriptorOf(directory) : -1;
    if (directory && held < 0)
        return FALSE;
    if (DWORD code = RemoveFolderEntry(parent, name, held)) {
        SetLastError(code);
        return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL DeleteFileInFolderW(HANDLE folder, const char* name) {
    return DeleteFileInFolder(folder, name, nullptr);
}

BOOL DeleteFileInFolderW(HANDLE folder, const char* name, std::uint64_t fileIndex) {
    return DeleteFileInFolder(folder, name, &fileIndex);
}

BOOL MoveFileInFolderW(HANDLE folder, const char* existing, const char* newName, DWORD flags) {
    int parent = EnterFolderFor("MoveFileInFolderW", folder, existing, NameKind::Listed);
    if (parent < 0)
        return FALSE;
    if (!newName || !IsSingleName(newName, NameKind::Listed)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    struct stat status;
    if (::fstatat(parent, existing, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        SetLastError(Win32ErrorFromErrno(errno, OperationFamily::File));
        return FALSE;
    }
    if (S_ISDIR(status.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (DWORD code = RenameEntry(parent, existing, newName, flags & MOVEFILE_REPLACE_EXISTING)) {
        SetLastError(code);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryInFolderW(HANDLE folder, const char* name) {
    return RemoveDirectoryInFolder(folder, name, nullptr);
}

BOOL RemoveDirectoryInFolderW(HANDLE folder, const char* name, HANDLE directory) {
    return RemoveDirectoryInFolder(folder, name, directory);
}

} // namespace win32
