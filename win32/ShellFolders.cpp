#include "win32/ShellFolders.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/Wtf8.h"
#include "win32/internal/ErrnoMapping.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    passwd entry{};
    passwd* result = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return {};
}

std::string LocalApplicationData() {
    // Only an absolute path counts, as the XDG rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return data;
    const std::string home = HomeFolder();
    return home.empty() ? home : home + "/.local/share";
}

// Makes the folder and those above it that are missing; a Win32 code.
DWORD MakeFolders(std::string path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return Win32ErrorFromErrnoForPath(errno, OperationFamily::Directory, prefix.c_str());
        if (slash == std::string::npos)
            return ERROR_SUCCESS;
    }
}

} // namespace

HRESULT SHGetFolderPathW(void*, int folder, HANDLE, DWORD, char16_t* path) {
    if (DWORD injected = TakeInjectedFailure("SHGetFolderPathW"))
        return HRESULT_FROM_WIN32(injected);
    if (!path || (folder & ~CSIDL_FLAG_CREATE) != CSIDL_LOCAL_APPDATA)
        return E_INVALIDARG;
    std::string native = LocalApplicationData();
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty())
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    struct stat info;
    if ((folder & CSIDL_FLAG_CREATE) && ::stat(native.c_str(), &info) != 0) {
        if (DWORD code = MakeFolders(native))
            return HRESULT_FROM_WIN32(code);
    }
    const std::u16string wide = Utf16FromWtf8(native).value_or(u"");
    if (wide.empty() || wide.size() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    wide.copy(path, wide.size());
    path[wide.size()] = u'\0';
    return S_OK;
}

} // namespace win32
