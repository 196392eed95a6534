#include "win32/Process.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/NativePath.h"
#include "win32/Wtf8.h"
#include "win32/internal/CommandLineText.h"
#include "win32/internal/DetachedProcess.h"
#include "win32/internal/KernelObjectTable.h"
#include "win32/internal/ServiceChildJobs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

namespace {

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

HANDLE InsertProcessObject() {
    auto& table = detail::KernelObjectTable::Instance();
    std::lock_guard guard(table.Lock());
    return table.Insert(
        std::make_shared<detail::KernelObject>(detail::KernelObject::Kind::Process));
}

} // namespace

BOOL CreateProcessW(const char16_t* applicationName, char16_t* commandLine, void*, void*,
                    BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const char16_t* currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation) {
    if (DWORD injected = TakeInjectedFailure("CreateProcessW"))
        return Fail(injected);
    if (!commandLine || !startupInfo || !processInformation)
        return Fail(ERROR_INVALID_PARAMETER);
    if (applicationName || inheritHandles || creationFlags || environment || currentDirectory)
        return Fail(ERROR_NOT_SUPPORTED);
    std::vector<std::string> arguments;
    for (const std::u16string& argument : detail::SplitCommandLine(commandLine))
        arguments.push_back(Wtf8FromUtf16(argument));
    if (arguments.empty() || arguments[0].empty())
        return Fail(ERROR_INVALID_PARAMETER);
    arguments[0] = NativePath(arguments[0]);
    int processId = 0;
    if (DWORD code = detail::LaunchDetachedProgram(arguments, processId))
        return Fail(code);
    *processInformation = {InsertProcessObject(), InsertProcessObject(),
                           static_cast<DWORD>(processId), static_cast<DWORD>(processId)};
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void ExitProcess(UINT exitCode) {
    // The children die by their death signal; what they started would outlive them.
    detail::EndOwnChildren();
    std::fflush(nullptr);
    std::_Exit(static_cast<int>(exitCode));
}

} // namespace win32
