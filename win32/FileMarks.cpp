#include "win32/FileMarks.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/FileMark.h"
#include "win32/internal/FileStatus.h"
#include "win32/internal/KernelObjectTable.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

std::string AttributeName(const char* name) {
    return std::string("trusted.zel.") + name;
}

DWORD MarkError(int error) noexcept {
    if (error == ENOTSUP)
        return ERROR_NOT_SUPPORTED;
    if (error == EPERM || error == EACCES)
        return ERROR_ACCESS_DENIED;
    return Win32ErrorFromErrno(error, OperationFamily::File);
}

// The size of the attribute `attribute` of the file open as `descriptor`, or -1 with errno. An
// entry opened as itself (O_PATH) has no attributes of its own to read: its file is reached through
// the descriptor's entry in /proc, which names that very file, never a path.
ssize_t AttributeSize(int descriptor, detail::DescriptorKind kind,
                      const std::string& attribute) noexcept {
    if (kind == detail::DescriptorKind::Opened)
        return ::fgetxattr(descriptor, attribute.c_str(), nullptr, 0);
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::getxattr(self.c_str(), attribute.c_str(), nullptr, 0);
}

// Whether the file open as `descriptor` carries a mark of another name than `name`: 1 or 0, or -1
// with errno. Read as AttributeSize reads an attribute.
int CarriesOtherMark(int descriptor, detail::DescriptorKind kind, const char* name) noexcept {
    try {
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        const auto list = [&](char* names, std::size_t size) {
            return kind == detail::DescriptorKind::Opened ? ::flistxattr(descriptor, names, size)
                                                          : ::listxattr(self.c_str(), names, size);
        };
        std::vector<char> names;
        for (;;) {
            const ssize_t size = list(nullptr, 0);
            if (size < 0)
                return -1;
            names.resize(static_cast<std::size_t>(size));
            const ssize_t listed = list(names.data(), names.size());
            if (listed >= 0) {
                names.resize(static_cast<std::size_t>(listed));
                break;
            }
            if (errno != ERANGE) // another attribute was added since the size was asked
                return -1;
        }
        const std::string own = AttributeName(name);
        const std::string_view prefix = "trusted.zel.";
        for (std::size_t at = 0; at < names.size();) {
            const std::string_view attribute(names.data() + at);
            if (attribute.starts_with(prefix) && attribute != own)
                return 1;
            at += attribute.size() + 1;
        }
        return 0;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

// Whether the handle's descriptor was opened as an entry only.
detail::DescriptorKind KindOf(int descriptor) noexcept {
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_PATH) ? detail::DescriptorKind::EntryOnly
                                          : detail::DescriptorKind::Opened;
}

} // namespace

FileClaim detail::ClaimOfUnmarkedFile(const struct stat& status) noexcept {
    if (status.st_size != 0)
        return FileClaim::Unmarked;
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return FileClaim::OthersMayWrite;
    if (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH | S_ISUID | S_ISGID))
        return FileClaim::Executable;
    return FileClaim::Claimable;
}

DWORD detail::SetMarkOnDescriptor(int descriptor, const char* name) noexcept {
    if (DWORD code = TakeInjectedFailure("SetFileMarkW"))
        return code;
    try {
        if (::fsetxattr(descriptor, AttributeName(name).c_str(), "", 0, 0) == 0)
            return ERROR_SUCCESS;
        return MarkError(errno);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

FileClaim detail::ClaimOfDescriptor(int descriptor, DescriptorKind kind, const struct stat& status,
                                    const char* mark) noexcept {
    if (S_ISLNK(status.st_mode))
        return FileClaim::Link;
    if (S_ISDIR(status.st_mode))
        return FileClaim::Folder;
    if (!S_ISREG(status.st_mode))
        return FileClaim::NotAFile;
    if (IsMountPoint(descriptor, status))
        return FileClaim::Mounted;
    if (status.st_nlink != 1)
        return FileClaim::OtherNames;
    if (status.st_uid != ::geteuid())
        return FileClaim::OtherAccount;
    int error = 0;
    try {
        if (AttributeSize(descriptor, kind, AttributeName(mark)) >= 0)
            return FileClaim::Own;
        error = errno;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FileClaim::Unknown;
    }
    if (error == ENODATA) {
        const int otherMark = CarriesOtherMark(descriptor, kind, mark);
        if (otherMark == 0)
            return ClaimOfUnmarkedFile(status);
        if (otherMark > 0)
            return FileClaim::OtherMark;
        error = errno;
    }
    if (error == ENOTSUP)
        return FileClaim::MarksUnsupported;
    SetLastError(MarkError(error));
    return FileClaim::Unknown;
}

bool detail::CarriesOtherMarkOnDescriptor(int descriptor, const char* name) noexcept {
    return CarriesOtherMark(descriptor, DescriptorKind::Opened, name) != 0;
}

DWORD detail::RemoveMarkOnDescriptor(int descriptor, const char* name) noexcept {
    try {
        if (::fremovexattr(descriptor, AttributeName(name).c_str()) == 0 || errno == ENODATA)
            return ERROR_SUCCESS;
        return MarkError(errno);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

BOOL SetFileMarkW(HANDLE file, const char* name) {
    const int descriptor = detail::FileDescriptorOf(file);
    if (descriptor < 0)
        return FALSE;
    if (DWORD code = detail::SetMarkOnDescriptor(descriptor, name)) {
        SetLastError(code);
        return FALSE;
    }
    return TRUE;
}

FileClaim ClaimOfFile(HANDLE entry, const char* mark) {
    if (DWORD code = TakeInjectedFailure("ClaimOfFile")) {
        SetLastError(code);
        return FileClaim::Unknown;
    }
    const int descriptor = detail::FileDescriptorOf(entry);
    struct stat status;
    if (descriptor < 0)
        return FileClaim::Unknown;
    if (::fstat(descriptor, &status) != 0) {
        SetLastError(Win32ErrorFromErrno(errno, OperationFamily::File));
        return FileClaim::Unknown;
    }
    return detail::ClaimOfDescriptor(descriptor, KindOf(descriptor), status, mark);
}

} // namespace win32
