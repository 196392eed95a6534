#include "win32/ModuleFileName.h"

#include "win32/CodePages.h"
#include "win32/ErrorCodes.h"
#include "win32/LastError.h"
#include "win32/internal/ErrnoMapping.h"

#include <cerrno>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

std::uint32_t Fail(DWORD code) {
    SetLastError(code);
    return 0;
}

bool ModulePath(HMODULE module, std::string& path) {
    if (module != nullptr) {
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
            return false;
        path = map->l_name;
        return !path.empty();
    }
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0)
        return false;
    path.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

} // namespace

std::uint32_t GetModuleFileNameW(HMODULE module, char16_t* fileName, std::uint32_t size) noexcept
    try {
    if (fileName == nullptr && size != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string path;
    if (!ModulePath(module, path))
        return Fail(module == nullptr ? Win32ErrorFromErrno(errno, OperationFamily::File)
                                      : ERROR_MOD_NOT_FOUND);
    int units =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (units == 0)
        return 0;
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), units);
    if (size == 0)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (wide.size() >= size) {
        wide.copy(fileName, size - 1);
        fileName[size - 1] = u'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    wide.copy(fileName, wide.size());
    fileName[wide.size()] = u'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<std::uint32_t>(wide.size());
} catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}

} // namespace win32
