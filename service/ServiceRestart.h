// Restarting the installed service from inside it: the crypto library cannot be switched in a
// running process, so a copy of this executable is started with "-restart", which stops the
// service through the service manager and starts it again (platform/SystemService.h).
#pragma once

#include "foundation/core/AutoUString.h"

inline constexpr char RestartCommandLineTemplate[] = "\"{executable}\" -restart ";

// The executable's path, quoted, then " -restart " (ending in a blank), NUL-terminated.
AutoUString<UTF16> FormatRestartCommandLine();
// Starts the restart process and does not wait for it. A process that cannot be started is
// logged at "critical"; the service goes on as it is.
void LaunchRestartProcess();
void RequestServiceRestart();
