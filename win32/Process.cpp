#include "win32/Process.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/NativePath.h"
#include "win32/Wtf8.h"
#include "win32/internal/DetachedProcess.h"
#include "win32/internal/KernelObjectTable.h"

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

namespace {

bool IsBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

// The command line's arguments by the rules of CommandLineToArgvW: the program name up to the
// next '"' when it begins with one (no escapes), else up to the first blank or tab; then
// arguments where '"' starts and ends quoted text, 2n backslashes before a '"' give n, 2n+1 give
// n and a literal '"', and "" inside quoted text gives a literal '"' and ends it.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine) {
    std::vector<std::u16string> arguments;
    std::size_t at = 0;
    const std::size_t end = commandLine.size();
    if (end == 0)
        return arguments;
    std::u16string& program = arguments.emplace_back();
    if (commandLine[0] == u'"') {
        const std::size_t close = commandLine.find(u'"', 1);
        const std::size_t stop = close == std::u16string_view::npos ? end : close;
        program.assign(commandLine.substr(1, stop - 1));
        at = stop == end ? end : stop + 1;
    } else {
        while (at < end && !IsBlank(commandLine[at]))
            program.push_back(commandLine[at++]);
    }
    for (;;) {
        while (at < end && IsBlank(commandLine[at]))
            ++at;
        if (at == end)
            return arguments;
        std::u16string& argument = arguments.emplace_back();
        bool quoted = false;
        while (at < end && (quoted || !IsBlank(commandLine[at]))) {
            std::size_t backslashes = 0;
            while (at < end && commandLine[at] == u'\\') {
                ++backslashes;
                ++at;
            }
            if (at < end && commandLine[at] == u'"') {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument.push_back(u'"');
                } else if (quoted && at + 1 < end && commandLine[at + 1] == u'"') {
                    argument.push_back(u'"');
                    quoted = false;
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else if (backslashes > 0) {
                argument.append(backslashes, u'\\');
            } else if (at < end) {
                argument.push_back(commandLine[at++]);
            }
        }
    }
}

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
    for (const std::u16string& argument : SplitCommandLine(commandLine))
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

} // namespace win32
