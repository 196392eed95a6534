#include "service/ServiceRestart.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/core/Transcoding.h"
#include "foundation/files/FileLocation.h"
#include "service/CriticalLog.h"
#include "win32/Handles.h"
#include "win32/Process.h"

AutoUString<UTF16> FormatRestartCommandLine() {
    return U16CStringFromU8(
        ExpandTemplate1(RestartCommandLineTemplate, GetExecutableLocation().Text()));
}

void LaunchRestartProcess() {
    LogCritical("[Nerio] Creating a new process to restart Nerio service.");
    AutoUString<UTF16> commandLine = FormatRestartCommandLine();
    win32::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    win32::PROCESS_INFORMATION process{};
    if (!win32::CreateProcessW(nullptr, commandLine.Begin(), nullptr, nullptr, win32::FALSE, 0,
                               nullptr, nullptr, &startup, &process)) {
        LogCritical("[Nerio] Unable to launch a process to restart.");
        return;
    }
    win32::CloseHandle(process.hThread);
    win32::CloseHandle(process.hProcess);
}

void RequestServiceRestart() {
    LaunchRestartProcess();
}
