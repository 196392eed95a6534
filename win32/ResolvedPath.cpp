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

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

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

// The entry a walk stands at: one opened as itself, or, holding none, the file system's root,
// which needs no descriptor of its own (an absolute name from the current folder).
struct Place {
    Descriptor entry;
    int Folder() const noexcept { return entry.Get() >= 0 ? entry.Get() : AT_FDCWD; }
    // The name or names `relative` as reached from here.
    std::string Below(const std::string& relative) const {
        return entry.Get() >= 0 ? relative : "/" + relative;
    }
};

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

// Whether openat2 can be asked: a kernel before 5.6, or a sandbox that filters the call, makes
// every walk go one name at a time from then on.
std::atomic<bool> openat2Unavailable{false};

// The folder `relative` (names joined by '/', no "..") below `from`, reached by the kernel with
// no link followed at any step (openat2, RESOLVE_NO_SYMLINKS): every name of it is a folder, none
// a link, so no name needs a look of its own. -1 with errno otherwise (ELOOP or ENOTDIR for a
// link or a file on the way, ENOENT for a missing name).
int OpenFoldersWithoutLinks(const Place& from, const std::string& relative) noexcept {
    if (openat2Unavailable.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const std::string path = from.Below(relative);
    const long fd = ::syscall(SYS_openat2, from.Folder(), path.c_str(), &how, sizeof how);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == EINVAL))
        openat2Unavailable.store(true, std::memory_order_relaxed);
    return static_cast<int>(fd);
}

// The first `count` of `names` joined by '/'.
std::string Joined(const std::deque<std::string>& names, std::size_t count) {
    std::string joined;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0)
            joined += '/';
        joined += names[index];
    }
    return joined;
}

// Passes as many of the first `count` of `names` as the kernel reaches as folders with no link
// followed, the most it can, and stands `current` at the last one passed, which `resolved` then
// ends with. How many it passed. All of them are tried, then all but the last and all but the
// last two (a link is most often near the end, as a data folder linked elsewhere), then halves.
std::size_t PassFolders(Place& current, std::deque<std::string>& names, std::size_t count,
                        std::string& resolved) {
    std::size_t passed = 0;          // the most known to pass
    std::size_t stopped = count + 1; // the fewest known not to
    Descriptor reached;
    for (std::size_t trying = count; trying > passed && trying < stopped;
         trying = stopped + 1 >= count ? stopped - 1 : passed + (stopped - passed) / 2) {
        Descriptor attempt(OpenFoldersWithoutLinks(current, Joined(names, trying)));
        if (attempt.Get() >= 0) {
            passed = trying;
            reached = std::move(attempt);
        } else if (openat2Unavailable.load(std::memory_order_relaxed)) {
            break;
        } else {
            stopped = trying;
        }
    }
    if (passed == 0)
        return 0;
    resolved += '/';
    resolved += Joined(names, passed);
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(passed));
    current.entry = std::move(reached);
    return passed;
}

// The walk behind both calls. Every name is looked at once, from the descriptor of the folder
// before it (O_PATH | O_NOFOLLOW), and a link's owner and text come from that one descriptor
// (fstat, readlinkat), so the link judged is the link followed, whatever is put at its name
// meanwhile; the next name is looked up in the folder opened, never through the path again.
// Folders on the way, which need no look of their own, are passed in one call where the kernel
// can be told to follow no link among them.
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
    Place current; // the root
    // Set when ".." left `current`: the lexical parent is reached again from the root, one
    // name at a time as before, not through the kernel's ".." of a folder that may have been
    // moved since. Deferred over a run of "..".
    bool reachAgain = false;
    int linksFollowed = 0;
    // Set when the next name stopped a run of folders: no folder, so looked at as itself.
    bool stoppedRun = false;
    for (;;) {
        if (reachAgain && (names.empty() ? wantEntry : names.front() != "..")) {
            PushNamesInFront(resolved, names);
            resolved.clear();
            current = Place();
            reachAgain = false;
        }
        if (names.empty())
            break;
        if (names.front() == "..") {
            names.pop_front();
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
        if (result.missingNames > 0) {
            resolved += '/';
            resolved += names.front();
            names.pop_front();
            ++result.missingNames;
            continue;
        }
        // The folders before the last name of a run without "..": the kernel passes as many as
        // it can in one call, and only the name that stops it is looked at as itself.
        if (!stoppedRun) {
            std::size_t folders = 0;
            std::size_t length = resolved.size();
            while (folders + 1 < names.size() && names[folders + 1] != "..")
                length += names[folders++].size() + 1;
            if (folders >= 2 && length < PATH_MAX) {
                stoppedRun = PassFolders(current, names, folders, resolved) < folders &&
                             !openat2Unavailable.load(std::memory_order_relaxed);
            }
        }
        std::string name = std::move(names.front());
        names.pop_front();
        resolved += '/';
        resolved += name;
        if (resolved.size() >= PATH_MAX) {
            result.error = ERROR_FILENAME_EXCED_RANGE;
            return result;
        }
        const std::string below = current.Below(name);
        // A folder is what a name on the way mostly is: one call, and nothing to judge. What
        // stopped a run is none, and the last name of a run seldom one (a file, or a link that
        // ".." climbs back from).
        const bool lastOfRun = names.empty() || names.front() == "..";
        int error = ENOTDIR;
        if (!std::exchange(stoppedRun, false) && !lastOfRun) {
            Descriptor folder(::openat(current.Folder(), below.c_str(),
                                       O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.Get() >= 0) {
                current.entry = std::move(folder);
                continue;
            }
            error = errno;
        }
        Descriptor entry;
        struct stat status {};
        if (error == ENOTDIR) { // a link, a file, or `current` is no folder
            entry = Descriptor(
                ::openat(current.Folder(), below.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            error = entry.Get() < 0 || ::fstat(entry.Get(), &status) != 0 ? errno : 0;
        }
        if (error != 0) {
            if (error != ENOENT && error != ENOTDIR) {
                result.error = Win32ErrorFromErrno(error, OperationFamily::File);
                return result;
            }
            result.missingCause = error;
            result.missingNames = 1;
            continue;
        }
        if (!S_ISLNK(status.st_mode) || (names.empty() && lastLink == LastLink::Kept)) {
            current.entry = std::move(entry);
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
            current = Place();
        }
        PushNamesInFront(target, names);
    }
    if (wantEntry && result.missingNames == 0) {
        result.entry = current.entry.Get() >= 0
                           ? std::move(current.entry)
                           : Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (result.entry.Get() < 0)
            result.error = Win32ErrorFromErrno(errno, OperationFamily::File);
    }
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
