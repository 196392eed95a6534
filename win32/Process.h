// Starting a program from a command line, as CreateProcessW does. The program outlives its
// starter and is never its child: the system adopts and reaps it, so a starter that does not
// wait for it leaves no zombie.
#pragma once

#include "win32/Types.h"

namespace win32 {

// The stand-in reads only the size; the program keeps the starter's standard streams.
struct STARTUPINFOW {
    DWORD cb;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Runs the command line (split by the rules of CommandLineToArgvW; the program name is one of
// the system's paths) with the caller's environment, working directory and standard streams.
// Returns once the program runs; 2 when its file is missing, 5 when it may not be run. The two
// handles only close (CloseHandle): a wait on them fails with 50, since the program is not watched.
// Supported: no application name, no inherited handles (FALSE), no creation flags, the caller's
// environment and directory (null); anything else fails with 50.
BOOL CreateProcessW(const char16_t* applicationName, char16_t* commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, const char16_t* currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation);

// Ends the calling process at once with the exit code, whatever its other threads are doing: no
// destructor or exit handler runs, since they would tear down what those threads still use. The
// C standard streams are flushed first; a process's children that die with it (ChildLifetime.h)
// end too, and with them what is left in the groups they lead, as a job object ends what a
// process's children started.
[[noreturn]] void ExitProcess(UINT exitCode);

} // namespace win32
