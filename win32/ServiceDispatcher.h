// The service control manager's calls for the service process itself: its dispatcher, the
// control handler and status reports.
//
// The dispatcher connects only in a process that the service manager started (the marker in its
// environment, see ServiceManager.h); anywhere else it fails with 1063, as on Windows. It opens
// the service's control channel under the system root, runs the service main on a thread of
// its own and delivers controls to the handler on the calling thread until the service main
// returns. SIGTERM is a stop control; one that arrives before the service accepts stopping is
// delivered as soon as it does.
#pragma once

#include "win32/ServiceStatus.h"
#include "win32/Types.h"

namespace win32 {

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argc, char16_t** argv);
struct SERVICE_TABLE_ENTRYW {
    const char16_t* lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD eventType, void* eventData,
                                        void* context);
struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

// `table` ends with an entry of nulls; the first entry is the service this process runs (an own
// process runs one). Returns TRUE when the service main has returned.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
// Only inside a running dispatcher, for its service (names compared ignoring case); otherwise
// null with 1083.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(const char16_t* serviceName,
                                                    LPHANDLER_FUNCTION_EX handler, void* context);
// Records the status for the service manager's callers; a state outside 1 to 7 fails with 87.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status);

} // namespace win32
