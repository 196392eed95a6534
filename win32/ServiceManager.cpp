#include "win32/ServiceManager.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/Library.h"
#include "win32/Wtf8.h"
#include "win32/internal/DetachedProcess.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/HandleTable.h"
#include "win32/internal/RegistryTree.h"
#include "win32/internal/ServiceChannel.h"
#include "win32/internal/ServiceRecord.h"
#include "win32/internal/ServiceRuntime.h"
#include "win32/internal/ServiceStartLock.h"
#include "win32/internal/SystemdUnit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

constexpr std::size_t maxServiceNameLength = 256;
constexpr int startTimeoutMilliseconds = 30000;
constexpr char servicePath[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// GnuTLS comes into every process that links the system's libcurl (through LDAP and RTMP, which
// no service here uses; those call its set-up themselves when they do) and by default sets itself
// up as it loads, which keeps some 0.7 MiB resident for a service's whole life.
constexpr char serviceTLSSetting[] = "GNUTLS_NO_IMPLICIT_INIT=1";

// The generic rights and what each stands for on the manager and on a service.
struct GenericRight {
    DWORD generic;
    DWORD manager;
    DWORD service;
};
constexpr GenericRight genericRights[] = {
    {0x80000000, // GENERIC_READ
     READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
     READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
         SERVICE_ENUMERATE_DEPENDENTS},
    {0x40000000, // GENERIC_WRITE
     READ_CONTROL | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG,
     READ_CONTROL | SERVICE_CHANGE_CONFIG},
    {0x20000000, // GENERIC_EXECUTE
     READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_LOCK,
     READ_CONTROL | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
         SERVICE_USER_DEFINED_CONTROL},
    {0x10000000, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS}, // GENERIC_ALL
};
constexpr DWORD managerReadRights = SC_MANAGER_CONNECT | genericRights[0].manager;
constexpr DWORD serviceReadRights = genericRights[0].service;

struct ScObject {
    bool isService = false;
    std::u16string name;
    DWORD granted = 0; // the specific rights the handle holds
};

// The specific rights that `desired` asks for on a manager or a service.
DWORD SpecificRights(DWORD desired, bool service) {
    DWORD rights = desired;
    for (const GenericRight& right : genericRights) {
        if (desired & right.generic)
            rights = (rights & ~right.generic) | (service ? right.service : right.manager);
    }
    return rights;
}

// The rights to grant for `desired`, or 5 when the caller may not have them: reading is open to
// everyone, the rest only to root.
DWORD GrantRights(DWORD desired, bool service, DWORD& granted) {
    granted = SpecificRights(desired, service);
    const DWORD readRights = service ? serviceReadRights : managerReadRights;
    return (granted & ~readRights) == 0 || ::geteuid() == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

detail::HandleTable<ScObject>& Handles() {
    static detail::HandleTable<ScObject> handles;
    return handles;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

SC_HANDLE FailHandle(DWORD code) {
    SetLastError(code);
    return nullptr;
}

std::shared_ptr<ScObject> FindObject(SC_HANDLE handle, bool service) {
    std::shared_ptr<ScObject> object = Handles().Find(handle);
    return object && object->isService == service ? object : nullptr;
}

// The object of a handle that holds `right`: 6 for no such handle, 5 when it lacks the right.
DWORD FindObjectWithRight(SC_HANDLE handle, bool service, DWORD right,
                          std::shared_ptr<ScObject>& object) {
    object = FindObject(handle, service);
    if (!object)
        return ERROR_INVALID_HANDLE;
    return (object->granted & right) == right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The right a control needs; 0 for a code no service takes, which the service's side refuses.
DWORD RightForControl(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE:
        return SERVICE_INTERROGATE;
    default:
        return control >= 128 && control <= 255 ? SERVICE_USER_DEFINED_CONTROL : 0;
    }
}

bool IsValidServiceName(const char16_t* name) {
    if (!name)
        return false;
    const std::u16string_view text(name);
    return !text.empty() && text.size() <= maxServiceNameLength &&
           text.find_first_of(u"/\\") == std::u16string_view::npos;
}

bool IsLocalSystem(const char16_t* account) {
    if (!account)
        return true;
    const std::u16string folded = registry::FoldName(account);
    return folded == u"LOCALSYSTEM" || folded == u".\\LOCALSYSTEM";
}

// What a service process gets: a fixed PATH, GnuTLS's load-time set-up turned off, the system's
// own ZEL_ settings of the caller (the system root, the crypto library's folder) and the marker.
std::vector<std::string> ServiceEnvironment(std::u16string_view name) {
    std::vector<std::string> environment{servicePath, serviceTLSSetting};
    for (const char* const* entry = GetEnvironmentEntries(); *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view variable = text.substr(0, text.find('='));
        if (text.starts_with("ZEL_") && variable != detail::ServiceNameVariable &&
            variable != detail::ServiceReadyVariable && variable != "ZEL_SYSTEMD_ROOT")
            environment.emplace_back(text);
    }
    environment.push_back(std::string(detail::ServiceNameVariable) + "=" + Wtf8FromUtf16(name));
    return environment;
}

DWORD StartProcess(const std::u16string& name, const std::string& image,
                   const std::string& folder) {
    int report[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, report) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Process);
    std::vector<std::string> environment = ServiceEnvironment(name);
    environment.push_back(std::string(detail::ServiceReadyVariable) + "=" +
                          std::to_string(report[1]));
    // The boot unit leaves it out (at boot the real paths hold); the process the manager starts
    // finds its unit where the manager wrote it, to remove it when it stops after a deletion.
    if (const char* systemdRoot = std::getenv("ZEL_SYSTEMD_ROOT"))
        environment.push_back(std::string("ZEL_SYSTEMD_ROOT=") + systemdRoot);
    DWORD code =
        detail::StartDetachedProcess(image, environment, folder + "/output.log", report[1]);
    ::close(report[1]);
    if (code == ERROR_SUCCESS)
        code = detail::ReadStartReport(report[0], startTimeoutMilliseconds);
    ::close(report[0]);
    return code;
}

} // namespace

SC_HANDLE OpenSCManagerW(const char16_t* machineName, const char16_t* databaseName,
                         DWORD desiredAccess) {
    if (DWORD injected = TakeInjectedFailure("OpenSCManagerW"))
        return FailHandle(injected);
    if ((machineName && *machineName) || (databaseName && *databaseName))
        return FailHandle(ERROR_INVALID_PARAMETER);
    DWORD granted = 0;
    if (DWORD code = GrantRights(desiredAccess, false, granted))
        return FailHandle(code);
    // Opening the manager always lets its caller connect.
    return Handles().Insert<SC_HANDLE>(
        std::make_shared<ScObject>(ScObject{false, {}, granted | SC_MANAGER_CONNECT}));
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, const char16_t* serviceName,
                         const char16_t* displayName, DWORD desiredAccess, DWORD serviceType,
                         DWORD startType, DWORD errorControl, const char16_t* binaryPathName,
                         const char16_t* loadOrderGroup, DWORD*, const char16_t* dependencies,
                         const char16_t* serviceStartName, const char16_t*) {
    if (DWORD injected = TakeInjectedFailure("CreateServiceW"))
        return FailHandle(injected);
    std::shared_ptr<ScObject> managerObject;
    if (DWORD code = FindObjectWithRight(manager, false, SC_MANAGER_CREATE_SERVICE, managerObject))
        return FailHandle(code);
    if (!IsValidServiceName(serviceName))
        return FailHandle(ERROR_INVALID_NAME);
    // Only own-process services run here, and they wait for nobody.
    if (serviceType != SERVICE_WIN32_OWN_PROCESS || startType < SERVICE_AUTO_START ||
        startType > SERVICE_DISABLED || errorControl > 3 || !binaryPathName || !*binaryPathName ||
        (dependencies && *dependencies))
        return FailHandle(ERROR_INVALID_PARAMETER);
    if (!IsLocalSystem(serviceStartName))
        return FailHandle(ERROR_INVALID_SERVICE_ACCOUNT);

    const std::u16string name(serviceName);
    // A marked service whose process has ended goes first, and what is left of an earlier
    // record, their lock with them.
    detail::CheckRecord(name);
    const std::string folder = detail::ServiceFolder(name);
    const detail::ServiceStartLock lock(folder);
    if (DWORD code = lock.Result())
        return FailHandle(code);
    if (detail::LockedRecord existing;
        detail::ReadRecordUnderLock(name, folder, existing) == ERROR_SUCCESS)
        return FailHandle(existing.marked ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
    const std::u16string shownName = displayName ? displayName : name;
    const std::u16string image(binaryPathName);
    const detail::NewRecord record{name,         shownName, startType,
                                   errorControl, image,     loadOrderGroup ? loadOrderGroup : u""};
    const detail::BootUnit unit{name, shownName, Wtf8FromUtf16(image), ServiceEnvironment(name)};
    if (DWORD code =
            detail::CreateRecord(record, startType == SERVICE_AUTO_START ? &unit : nullptr)) {
        // A name that names no service has no running state.
        detail::RemoveServiceFolder(folder);
        return FailHandle(code);
    }
    // Only root creates services: whatever it asks for is its to have.
    return Handles().Insert<SC_HANDLE>(
        std::make_shared<ScObject>(ScObject{true, name, SpecificRights(desiredAccess, true)}));
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, const char16_t* serviceName, DWORD desiredAccess) {
    if (DWORD injected = TakeInjectedFailure("OpenServiceW"))
        return FailHandle(injected);
    if (!FindObject(manager, false))
        return FailHandle(ERROR_INVALID_HANDLE);
    if (!IsValidServiceName(serviceName))
        return FailHandle(ERROR_INVALID_NAME);
    if (DWORD code = detail::CheckRecord(serviceName))
        return FailHandle(code);
    DWORD granted = 0;
    if (DWORD code = GrantRights(desiredAccess, true, granted))
        return FailHandle(code);
    return Handles().Insert<SC_HANDLE>(
        std::make_shared<ScObject>(ScObject{true, std::u16string(serviceName), granted}));
}

BOOL DeleteService(SC_HANDLE service) {
    if (DWORD injected = TakeInjectedFailure("DeleteService"))
        return Fail(injected);
    std::shared_ptr<ScObject> object;
    if (DWORD code = FindObjectWithRight(service, true, DELETE, object))
        return Fail(code);
    const std::string folder = detail::ServiceFolder(object->name);
    std::optional<detail::ServiceStartLock> lock;
    detail::LockedRecord record;
    if (DWORD code = detail::LockRecordToChange(object->name, folder, lock, record))
        return Fail(code);
    // As on Windows, a service that runs goes once it has stopped: its dispatcher removes it
    // then, or whoever looks first after it was killed.
    const DWORD code = detail::IsServiceRunning(folder)
                           ? detail::MarkForDeletion(object->name)
                           : detail::RemoveService(object->name, folder);
    if (code != ERROR_SUCCESS)
        return Fail(code);
    return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD argc, const char16_t**) {
    if (DWORD injected = TakeInjectedFailure("StartServiceW"))
        return Fail(injected);
    std::shared_ptr<ScObject> object;
    if (DWORD code = FindObjectWithRight(service, true, SERVICE_START, object))
        return Fail(code);
    if (argc != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::string folder = detail::ServiceFolder(object->name);
    std::optional<detail::ServiceStartLock> lock;
    detail::LockedRecord record;
    if (DWORD code = detail::LockRecordToChange(object->name, folder, lock, record))
        return Fail(code);
    if (DWORD code = detail::PrepareStart(folder, record))
        return Fail(code);
    if (DWORD code = StartProcess(object->name, Wtf8FromUtf16(record.image), folder))
        return Fail(code);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    if (DWORD injected = TakeInjectedFailure("ControlService"))
        return Fail(injected);
    std::shared_ptr<ScObject> object;
    if (DWORD code = FindObjectWithRight(service, true, RightForControl(control), object))
        return Fail(code);
    if (!status)
        return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD code = detail::CheckRecord(object->name))
        return Fail(code);
    const std::string folder = detail::ServiceFolder(object->name);
    if (detail::LiveStatus(folder).status.dwCurrentState == SERVICE_STOPPED)
        return Fail(ERROR_SERVICE_NOT_ACTIVE);
    detail::ControlReply reply;
    DWORD code = detail::SendControl(folder, control, reply);
    if (code == ERROR_SERVICE_NOT_ACTIVE &&
        detail::LiveStatus(folder).status.dwCurrentState != SERVICE_STOPPED)
        code = ERROR_SERVICE_CANNOT_ACCEPT_CTRL; // running, but its dispatcher has ended
    if (code != ERROR_SUCCESS)
        return Fail(code);
    *status = reply.status;
    if (reply.result != ERROR_SUCCESS)
        return Fail(reply.result);
    return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, BYTE* buffer, DWORD size,
                          DWORD* bytesNeeded) {
    if (DWORD injected = TakeInjectedFailure("QueryServiceStatus"))
        return Fail(injected);
    std::shared_ptr<ScObject> object;
    if (DWORD code = FindObjectWithRight(service, true, SERVICE_QUERY_STATUS, object))
        return Fail(code);
    if (infoLevel != SC_STATUS_PROCESS_INFO || !bytesNeeded)
        return Fail(ERROR_INVALID_PARAMETER);
    *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    if (!buffer || size < sizeof(SERVICE_STATUS_PROCESS))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // A handle outlives its service's record, as on Windows: the deleted service reads as
    // stopped (the manager's stop wait polls through the end of a marked service).
    const detail::RecordedStatus live = detail::LiveStatus(detail::ServiceFolder(object->name));
    const SERVICE_STATUS& status = live.status;
    SERVICE_STATUS_PROCESS answer{};
    static_cast<SERVICE_STATUS&>(answer) = status;
    if (status.dwCurrentState != SERVICE_STOPPED)
        answer.dwProcessId = static_cast<DWORD>(live.process.processId);
    std::memcpy(buffer, &answer, sizeof answer);
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    if (!status)
        return Fail(ERROR_INVALID_PARAMETER);
    SERVICE_STATUS_PROCESS full;
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&full),
                              sizeof full, &needed))
        return FALSE;
    *status = full;
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    if (!Handles().Remove(handle))
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

} // namespace win32
