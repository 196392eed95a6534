#include "win32/ResolvedPath.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/LastError.h"
#include "win32/NativePath.h"
#include "win32/internal/AccountName.h"
#include "win32/internal/ErrnoMapping.h"

#include <cerrno>
#include <climits>
#include <deque>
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

std::string Failed(DWORD code) {
    SetLastError(code);
    return {};
}

thread_local RefusedLink lastRefusedLink;

// Whether the resolution may follow a link whose status is `status`.
bool MayFollow(const struct stat& status) noexcept {
    return status.st_uid == 0 || status.st_uid == ::geteuid();
}

} // namespace

std::string GetResolvedPathNameW(const char* path, LastLink lastLink) {
    if (DWORD code = TakeInjectedFailure("GetResolvedPathNameW"))
        return Failed(code);
    std::string native = NativePath(path);
    if (native.empty())
        return Failed(ERROR_INVALID_NAME);
    std::deque<std::string> names;
    PushNamesInFront(native, names);
    if (native.front() != '/')
        PushNamesInFront(NativePath(GetCurrentDirectoryW()), names);
    // `resolved` never ends in '/' and holds no link, so ".." is the lexical parent; once a name
    // is missing, nothing below it exists and the rest is taken as spelled.
    std::string resolved;
    bool exists = true;
    int linksFollowed = 0;
    while (!names.empty()) {
        std::string name = std::move(names.front());
        names.pop_front();
        if (name == "..") {
            if (!resolved.empty())
                DropLastName(resolved);
            continue;
        }
        resolved += '/';
        resolved += name;
        if (!exists)
            continue;
        struct stat status {};
        if (::lstat(resolved.c_str(), &status) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return Failed(Win32ErrorFromErrno(errno, OperationFamily::File));
            exists = false;
            continue;
        }
        if (!S_ISLNK(status.st_mode) || (names.empty() && lastLink == LastLink::Kept))
            continue;
        if (!MayFollow(status)) {
            lastRefusedLink = {resolved, detail::AccountNameOfUid(status.st_uid)};
            return Failed(ERROR_STOPPED_ON_SYMLINK);
        }
        if (++linksFollowed > kMaximumLinksFollowed)
            return Failed(ERROR_CANT_RESOLVE_FILENAME);
        std::string target(PATH_MAX, '\0');
        ssize_t length = ::readlink(resolved.c_str(), target.data(), target.size());
        if (length < 0)
            return Failed(Win32ErrorFromErrno(errno, OperationFamily::File));
        if (static_cast<std::size_t>(length) == target.size())
            return Failed(ERROR_FILENAME_EXCED_RANGE);
        target.resize(static_cast<std::size_t>(length));
        DropLastName(resolved);
        if (target.starts_with('/'))
            resolved.clear();
        PushNamesInFront(target, names);
    }
    return resolved.empty() ? "/" : resolved;
}

RefusedLink LastRefusedLink() {
    return lastRefusedLink;
}

} // namespace win32
