#include "win32/ResolvedPath.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/LastError.h"
#include "win32/NativePath.h"
#include "win32/internal/AccountName.h"
#include "win32/internal/DescriptorIO.h"
#include "win32/internal/EntryHandle.h"
#include "win32/internal/ErrnoMapping.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

// As the kernel allows when it follows links itself.
constexpr int kMaximumLinksFollowed = 40;

// The names of `path` in order, "" and "." left out, put in front of what is still to do.
void PushNamesInFront(std::string_view path, std::deque<std::string>& names) {
    std::deque<std::string> front;
    for (std::size_t begin = 0; begin <= path.size();) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view name = path.substr(begin, end - begin);
        if (!name.empty() && name != ".")
            front.emplace_back(name);
        begin = end + 1;
    }
    names.insert(names.begin(), front.begin(), front.end());
}

void DropLastName(std::string& resolved) {
    resolved.resize(resolved.rfind('/'));
}

Descriptor OpenRoot() {
    return Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

thread_local RefusedLink lastRefusedLink;

// Whether the resolution may follow a link whose status is `status`.
bool MayFollow(const struct stat& status) noexcept {
    return status.st_uid == 0 || status.st_uid == ::geteuid();
}

// Where a resolution ended.
struct Resolution {
    DWORD error = ERROR_SUCCESS;
    std::string path; // the resolved path, "" for the root
    // The entry `path` names, opened as itself, when it exists and it was asked for.
    Descriptor entry;
    // Why the part of `path` that does not exist does not: ENOENT or ENOTDIR (a file on the
    // way), with how many names of it there are; 0 when all of it exists.
    int missingCause = 0;
    std::size_t missingNames = 0;
};

// The walk behind both calls. Every name is looked at once, from the descriptor of the folder
// before it (O_PATH | O_NOFOLLOW), and a link's owner and text come from that one descriptor
// (fstat, readlinkat), so the link judged is the link followed, whatever is put at its name
// meanwhile; the next name is looked up in the folder opened, never through the path again.
Resolution Resolve(const char* systemPath, LastLink lastLink, bool wantEntry) {
    Resolution result;
    const std::string native = NativePath(systemPath);
    if (native.empty()) {
        result.error = ERROR_INVALID_NAME;
        return result;
    }
    std::deque<std::string> names;
    PushNamesInFront(native, names);
    if (native.front() != '/')
        PushNamesInFront(NativePath(GetCurrentDirectoryW()), names);
    // `resolved` never ends in '/' and holds no link, so ".." is the lexical parent; once a name
    // is missing, nothing below it exists and the rest is taken as spelled. While all of
    // `resolved` exists, `current` holds the entry it names.
    std::string& resolved = result.path;
    Descriptor current = OpenRoot();
    if (current.Get() < 0) {
        result.error = Win32ErrorFromErrno(errno, OperationFamily::Directory);
        return result;
    }
    // Set when ".." left `current`: the lexical parent is reached again from the root, one
    // name at a time as before, not through the kernel's ".." of a folder that may have been
    // moved since. Deferred over a run of "..".
    bool reachAgain = false;
    int linksFollowed = 0;
    for (;;) {
        if (reachAgain && (names.empty() ? wantEntry : names.front() != "..")) {
            PushNamesInFront(resolved, names);
            resolved.clear();
            current = OpenRoot();
            reachAgain = false;
            if (current.Get() < 0) {
                result.error = Win32ErrorFromErrno(errno, OperationFamily::Directory);
                return result;
            }
        }
        if (names.empty())
            break;
        std::string name = std::move(names.front());
        names.pop_front();
        if (name == "..") {
            if (resolved.empty())
                continue;
            DropLastName(resolved);
            if (result.missingNames > 0) {
                if (--result.missingNames == 0)
                    result.missingCause = 0;
            } else {
                reachAgain = true;
            }
            continue;
        }
        resolved += '/';
        resolved += name;
        if (result.missingNames > 0) {
            ++result.missingNames;
            continue;
        }
        if (resolved.size() >= PATH_MAX) {
            result.error = ERROR_FILENAME_EXCED_RANGE;
            return result;
        }
        Descriptor entry(::openat(current.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (entry.Get() < 0 || ::fstat(entry.Get(), &status) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                result.error = Win32ErrorFromErrno(errno, OperationFamily::File);
                return result;
            }
            result.missingCause = errno;
            result.missingNames = 1;
            continue;
        }
        if (!S_ISLNK(status.st_mode) || (names.empty() && lastLink == LastLink::Kept)) {
            current = std::move(entry);
            continue;
        }
        if (!MayFollow(status)) {
            lastRefusedLink = {resolved, detail::AccountNameOfUid(status.st_uid)};
            result.error = ERROR_STOPPED_ON_SYMLINK;
            return result;
        }
        if (++linksFollowed > kMaximumLinksFollowed) {
            result.error = ERROR_CANT_RESOLVE_FILENAME;
            return result;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(entry.Get(), "", target.data(), target.size());
        if (length < 0) {
            result.error = Win32ErrorFromErrno(errno, OperationFamily::File);
            return result;
        }
        if (static_cast<std::size_t>(length) == target.size()) {
            result.error = ERROR_FILENAME_EXCED_RANGE;
            return result;
        }
        target.resize(static_cast<std::size_t>(length));
        // The link's own folder is `current` still: a relative target goes on from there.
        DropLastName(resolved);
        if (target.starts_with('/')) {
            resolved.clear();
            current = OpenRoot();
        }
        PushNamesInFront(target, names);
    }
    if (wantEntry && result.missingNames == 0)
        result.entry = std::move(current);
    return result;
}

std::string Failed(DWORD code) {
    SetLastError(code);
    return {};
}

} // namespace

std::string GetResolvedPathNameW(const char* path, LastLink lastLink) {
    if (DWORD code = TakeInjectedFailure("GetResolvedPathNameW"))
        return Failed(code);
    Resolution resolution = Resolve(path, lastLink, false);
    if (resolution.error != ERROR_SUCCESS)
        return Failed(resolution.error);
    return resolution.path.empty() ? "/" : std::move(resolution.path);
}

HANDLE OpenResolvedEntryW(const char* path, LastLink lastLink, std::string& resolved) {
    resolved.clear();
    if (DWORD code = TakeInjectedFailure("OpenResolvedEntryW"))
        return SetLastError(code), INVALID_HANDLE_VALUE;
    Resolution resolution = Resolve(path, lastLink, true);
    if (resolution.error != ERROR_SUCCESS)
        return SetLastError(resolution.error), INVALID_HANDLE_VALUE;
    resolved = resolution.path.empty() ? "/" : std::move(resolution.path);
    if (resolution.missingNames > 0) {
        SetLastError(resolution.missingCause == ENOTDIR ? ERROR_DIRECTORY
                     : resolution.missingNames == 1     ? ERROR_FILE_NOT_FOUND
                                                        : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return detail::HandOutEntry(std::move(resolution.entry));
}

RefusedLink LastRefusedLink() {
    return lastRefusedLink;
}

} // namespace win32
