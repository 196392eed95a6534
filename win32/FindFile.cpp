#include "win32/FindFile.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/NativePath.h"
#include "win32/PathPattern.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/FileStatus.h"
#include "win32/internal/TimespecConversion.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace win32 {

namespace {

struct Search {
    DIR* directory = nullptr; // null for the lookup of one name
    std::string pattern;
    ~Search() {
        if (directory)
            ::closedir(directory);
    }
};

bool Describe(int directoryFd, const char* path, std::string name, WIN32_FIND_DATAW& data) {
    struct stat status;
    DWORD attributes = FileAttributesAt(directoryFd, path, status);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    data.dwFileAttributes = attributes;
    data.ftCreationTime = FileTimeFromTimespec(status.st_ctim);
    data.ftLastAccessTime = FileTimeFromTimespec(status.st_atim);
    data.ftLastWriteTime = FileTimeFromTimespec(status.st_mtim);
    auto size = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    data.cFileName = std::move(name);
    return true;
}

// The next entry matching the pattern; false at the end. Entries that vanish between the
// listing and their description are passed over, and so are names no path can spell: their
// path would name another file ("dir\..\x" the "x" beside the directory).
bool NextMatch(Search& search, WIN32_FIND_DATAW& data) {
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(search.directory);
        if (entry == nullptr)
            return false;
        if (IsSpellableName(entry->d_name) && PathMatchSpecW(entry->d_name, search.pattern) &&
            Describe(::dirfd(search.directory), entry->d_name, entry->d_name, data))
            return true;
    }
}

bool HasWildcard(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

} // namespace

HANDLE FindFirstFileW(const char* systemPathAndPattern, WIN32_FIND_DATAW* data) {
    if (DWORD code = TakeInjectedFailure("FindFirstFileW")) {
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    const std::string native = NativePath(systemPathAndPattern);
    const char* pathAndPattern = native.c_str();
    std::string_view text(pathAndPattern);
    std::size_t slash = text.find_last_of('/');
    std::string directory = slash == std::string_view::npos ? "."
                            : slash == 0                    ? "/"
                                                            : std::string(text.substr(0, slash));
    auto search = std::make_unique<Search>();
    search->pattern = text.substr(slash == std::string_view::npos ? 0 : slash + 1);
    if (!HasWildcard(search->pattern)) {
        if (!Describe(AT_FDCWD, pathAndPattern, search->pattern, *data)) {
            SetLastError(Win32ErrorFromErrnoForPath(errno, OperationFamily::File, pathAndPattern));
            return INVALID_HANDLE_VALUE;
        }
        return search.release();
    }
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR
                         ? ERROR_PATH_NOT_FOUND
                         : Win32ErrorFromErrno(errno, OperationFamily::Directory));
        return INVALID_HANDLE_VALUE;
    }
    search->directory = ::fdopendir(descriptor);
    if (search->directory == nullptr) {
        SetLastError(Win32ErrorFromErrno(errno, OperationFamily::Directory));
        ::close(descriptor);
        return INVALID_HANDLE_VALUE;
    }
    if (!NextMatch(*search, *data)) {
        SetLastError(errno ? Win32ErrorFromErrno(errno, OperationFamily::Directory)
                           : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return search.release();
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
    if (DWORD code = TakeInjectedFailure("FindNextFileW")) {
        SetLastError(code);
        return false;
    }
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    auto& search = *static_cast<Search*>(handle);
    if (search.directory == nullptr || !NextMatch(search, *data)) {
        SetLastError(search.directory && errno
                         ? Win32ErrorFromErrno(errno, OperationFamily::Directory)
                         : ERROR_NO_MORE_FILES);
        return false;
    }
    return true;
}

BOOL FindClose(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    delete static_cast<Search*>(handle);
    return true;
}

} // namespace win32
