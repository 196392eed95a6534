#include "win32/Library.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/NativePath.h"

#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace win32 {

namespace {

// The executable's own directory comes first in the Windows search order; dlopen would only
// look there through a RUNPATH of the calling object, which a sanitizer's interceptor hides.
std::string BesideExecutable(const char* fileName) {
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return {};
    std::string path(executable, static_cast<std::size_t>(length));
    path.resize(path.rfind('/') + 1);
    path += fileName;
    return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

} // namespace

HMODULE LoadLibraryA(const char* systemFileName) noexcept {
    if (const DWORD injected = TakeInjectedFailure("LoadLibraryA")) {
        SetLastError(injected);
        return nullptr;
    }
    void* module = nullptr;
    try {
        const std::string native = NativePath(systemFileName);
        const char* fileName = native.c_str();
        const std::string beside =
            std::strchr(fileName, '/') ? std::string() : BesideExecutable(fileName);
        module = dlopen(beside.empty() ? fileName : beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!module)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

FARPROC GetProcAddress(HMODULE module, const char* name) noexcept {
    dlerror();
    void* address = dlsym(module, name);
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) noexcept {
    if (dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

const char* const* GetEnvironmentEntries() noexcept {
    return environ;
}

} // namespace win32
