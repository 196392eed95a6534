// The service control manager's calls for the programs that install, start, stop and query
// services. A service is a record under HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Services\<name>"; starting one spawns its image detached from the
// caller, with a marker in its environment that lets its dispatcher (ServiceDispatcher.h)
// connect. Its status is what it last reported, checked against the live process: a process
// that is gone reads as stopped. Each call sets the last error to the Win32 code Windows gives
// (1060 no such service, 1073 exists, 1056 already running, 1062 not started, ...).
//
// Start type 2 (automatic) also makes the service start at boot where systemd runs: install
// writes a unit "zel-<name>.service" that runs the image with the marker (SIGTERM, systemd's
// stop, is the stop control), and enables it; deletion removes both. $ZEL_SYSTEMD_ROOT, when
// set, is put before /run/systemd/system (whose presence means systemd runs) and
// /etc/systemd/system (where units go).
#pragma once

#include "win32/ServiceStatus.h"
#include "win32/Types.h"

namespace win32 {

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;

// Access rights. Anyone may read: the rights that GENERIC_READ stands for (on the manager
// READ_CONTROL, SC_MANAGER_ENUMERATE_SERVICE and SC_MANAGER_QUERY_LOCK_STATUS, on a service
// READ_CONTROL, SERVICE_QUERY_CONFIG, SERVICE_QUERY_STATUS, SERVICE_INTERROGATE and
// SERVICE_ENUMERATE_DEPENDENTS) and SC_MANAGER_CONNECT. Every other right is root's
// (Administrators and LocalSystem): asking for one fails the open with 5 for any other caller.
// A handle holds the rights it was asked for (generic ones mapped as on Windows), and a call
// that needs another fails with 5, also for root.
inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
inline constexpr DWORD SC_MANAGER_LOCK = 0x0008;
inline constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
inline constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
inline constexpr DWORD SERVICE_INTERROGATE = 0x0080;
inline constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// Start types.
inline constexpr DWORD SERVICE_BOOT_START = 0;
inline constexpr DWORD SERVICE_SYSTEM_START = 1;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;

inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

struct SERVICE_STATUS_PROCESS : SERVICE_STATUS {
    DWORD dwProcessId; // 0 unless a process of the service runs
    DWORD dwServiceFlags;
};
enum SC_STATUS_TYPE : int { SC_STATUS_PROCESS_INFO = 0 };

// Only the local machine's active database exists (a machine or database name fails with 87).
SC_HANDLE OpenSCManagerW(const char16_t* machineName, const char16_t* databaseName,
                         DWORD desiredAccess);

// Services of type SERVICE_WIN32_OWN_PROCESS run as LocalSystem (root): an account other than
// "LocalSystem" or ".\LocalSystem" fails with 1057, and a password is never stored. The binary
// path is the image itself, without quotes or arguments. `tagId` is written only for driver
// types with start type 0 or 1, which this manager does not run (87).
SC_HANDLE CreateServiceW(SC_HANDLE manager, const char16_t* serviceName,
                         const char16_t* displayName, DWORD desiredAccess, DWORD serviceType,
                         DWORD startType, DWORD errorControl, const char16_t* binaryPathName,
                         const char16_t* loadOrderGroup, DWORD* tagId, const char16_t* dependencies,
                         const char16_t* serviceStartName, const char16_t* password);
SC_HANDLE OpenServiceW(SC_HANDLE manager, const char16_t* serviceName, DWORD desiredAccess);
// Removes the record (and its boot unit) of a stopped service. One that runs is marked for
// deletion, as on Windows: it stays openable and controllable, cannot start (1072), and its
// name cannot be created again (1072) until it has stopped; its record and boot unit go then
// (or, after a kill, when the next call looks at it). 1072 when marked already.
BOOL DeleteService(SC_HANDLE service);

// Spawns the image in a session of its own (standard input /dev/null, output to "output.log"
// in the service's folder under the system root) with an environment of PATH, the caller's
// ZEL_ variables and the marker, and returns once its dispatcher has connected: 1056 when it
// runs already, 1058 when disabled, 1072 when marked for deletion, 1053 when the image ends or
// waits 30 s without connecting.
// Arguments for the service main are not supported (87).
BOOL StartServiceW(SC_HANDLE service, DWORD argc, const char16_t** argv);
// Hands the control to the service's handler over its control channel and returns the status
// after it: 1062 when the service is not running, 1061 when its status does not accept the
// control now, 1052 for a control code no service takes; a handler's own failure code is
// passed on.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// `buffer` receives a SERVICE_STATUS_PROCESS; 122 with the size needed when it is too small.
BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer, DWORD size,
                          DWORD* bytesNeeded);
BOOL CloseServiceHandle(SC_HANDLE handle);

} // namespace win32
