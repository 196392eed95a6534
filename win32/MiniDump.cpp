#include "win32/MiniDump.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/FileApi.h"
#include "win32/LastError.h"
#include "win32/internal/SmallFiles.h"
#include "win32/internal/UtcTimeText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <unistd.h>

namespace win32 {

namespace {

constexpr std::size_t memoryMapLimit = 8 << 20;

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? readable.get() : name;
}

void DescribeException(const std::exception_ptr& exception, std::string& report) {
    if (!exception) {
        report += "Exception: none of this program's exception objects\n";
        return;
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& caught) {
        report +=
            "Exception: " + Demangled(typeid(caught).name()) + "\nMessage: " + caught.what() + "\n";
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        report += "Exception: " + (type ? Demangled(type->name()) : std::string("?")) + "\n";
    }
}

// A return address belongs to the call before it: its function is looked up one byte earlier,
// which also keeps a call at a function's very end (a throw) in that function.
void DescribeFrame(std::size_t index, const void* address, const std::string& executable,
                   std::string& report) {
    char line[64];
    std::snprintf(line, sizeof line, "  #%zu %p", index, address);
    report += line;
    if (!address) {
        report += " ?\n";
        return;
    }
    const char* inCall = static_cast<const char*>(address) - 1;
    Dl_info module{};
    void* entry = nullptr;
    if (!::dladdr1(inCall, &module, &entry, RTLD_DL_SYMENT) || !module.dli_fname) {
        report += " ?\n";
        return;
    }
    std::snprintf(line, sizeof line, "+0x%zx",
                  static_cast<std::size_t>(inCall - static_cast<const char*>(module.dli_fbase)));
    // The program itself is named as it was started, which may be a relative path.
    report +=
        " " + (module.dli_fname[0] == '/' ? std::string(module.dli_fname) : executable) + line;
    // The nearest exported name is the function only when the address lies within it.
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    const char* start = static_cast<const char*>(module.dli_saddr);
    if (module.dli_sname && symbol && start && inCall < start + symbol->st_size) {
        std::snprintf(line, sizeof line, "+0x%zx", static_cast<std::size_t>(inCall - start));
        report += " " + Demangled(module.dli_sname) + line;
    }
    report += '\n';
}

std::string ExecutablePath() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?";
}

std::string Report(DWORD dumpType, const MINIDUMP_EXCEPTION_INFORMATION& information) {
    char line[96];
    std::snprintf(line, sizeof line, "Crash report\nProcess: %d\n", static_cast<int>(::getpid()));
    std::string report = line;
    const std::string executable = ExecutablePath();
    report += "Executable: " + executable + "\n";
    std::snprintf(line, sizeof line, "Thread: %u\nTime: %s\nDump type: 0x%08X\n",
                  information.ThreadId, detail::UtcTimeText().c_str(), dumpType);
    report += line;
    const ThrownException* thrown = information.ExceptionPointers;
    if (thrown) {
        DescribeException(thrown->exception, report);
        report += "Thrown at:\n";
        if (thrown->frameCount == 0)
            report += "  (the throw was not recorded)\n";
        for (std::size_t index = 0; index < thrown->frameCount; ++index)
            DescribeFrame(index, thrown->frames[index], executable, report);
    }
    std::string memoryMap;
    detail::ReadSmallFile("/proc/self/maps", memoryMap, memoryMapLimit);
    report += "Memory map:\n" + memoryMap;
    return report;
}

} // namespace

BOOL MiniDumpWriteDump(HANDLE file, DWORD dumpType,
                       const MINIDUMP_EXCEPTION_INFORMATION* exception) noexcept try {
    if (DWORD injected = TakeInjectedFailure("MiniDumpWriteDump")) {
        SetLastError(injected);
        return FALSE;
    }
    const std::string report =
        Report(dumpType, exception ? *exception : MINIDUMP_EXCEPTION_INFORMATION{});
    const char* next = report.data();
    std::size_t left = report.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
        if (!WriteFile(file, next, chunk, &written, nullptr))
            return FALSE;
        next += written;
        left -= written;
    }
    return TRUE;
} catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

} // namespace win32
