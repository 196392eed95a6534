#include "platform/CNTService.h"

#include "foundation/core/Transcoding.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/threads/ThreadExitCallbacks.h"
#include "win32/Accounts.h"
#include "win32/ConsoleControl.h"
#include "win32/Debugger.h"
#include "win32/ErrorCodes.h"
#include "win32/LastError.h"
#include "win32/ModuleFileName.h"
#include "win32/ProcessSignals.h"
#include "win32/Registry.h"
#include "win32/SystemMessages.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string_view>
#include <thread>

namespace {

using namespace win32;

constexpr std::u16string_view servicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr std::u16string_view applicationLogKey =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
constexpr DWORD acceptedControls =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_POWEREVENT;
constexpr DWORD statusWaitHint = 3000;
constexpr DWORD modulePathUnits = 1023;
constexpr DWORD userNameUnits = 256;
constexpr DWORD accountDomainUnits = 255;
constexpr DWORD maxSidBytes = 68;

std::atomic<CNTService*> liveService{nullptr};

// Console messages appear at once, also the dots of a wait. A console that takes no more (a
// closed pipe, a terminal that hung up) loses them, and nothing else changes: a stop goes on.
__attribute__((format(printf, 1, 2))) void Print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

// A signal that operators send to daemons reached the running service, which goes on: one line
// says so. None asks anything of it; the one a log rotation sends least of all, since the log
// files are opened anew for every batch of lines.
void LogOperatorSignal(const char* signalName) noexcept {
    try {
        if (!IsLogCategoryEnabled("critical"))
            return;
        const bool hangUp = std::string_view(signalName) == "SIGHUP";
        LogStatement("critical") << "Received " << signalName << ": the service goes on running; "
                                 << (hangUp ? "it opens its log files anew for every batch of "
                                              "lines, so a rotated log needs no signal"
                                            : "the signal asks nothing of it");
    } catch (...) {
        // Only memory can run out here; the signal has done no harm.
    }
}

// The last error's text for a console message, taken before anything else can change it:
// whole, however long, as the system allocates it.
std::string ErrorText() {
    return ToStdString(LastErrorText());
}

// Closes a service manager handle when it goes out of scope.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ServiceHandle& operator=(ServiceHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~ServiceHandle() {
        if (handle_)
            CloseServiceHandle(handle_);
    }
    SC_HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

// A list of REG_MULTI_SZ: texts, each ended by a NUL, then an empty one. Whatever follows the
// first empty text, or an unended last text, is not part of it.
std::vector<std::u16string> MultiStringEntries(const std::vector<BYTE>& data) {
    std::u16string units(data.size() / 2, u'\0');
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(units.size() * 2),
              reinterpret_cast<BYTE*>(units.data()));
    std::vector<std::u16string> entries;
    for (std::size_t start = 0; start < units.size();) {
        const std::size_t end = units.find(u'\0', start);
        if (end == start || end == std::u16string::npos)
            break;
        entries.push_back(units.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

std::vector<BYTE> MultiStringData(const std::vector<std::u16string>& entries) {
    std::u16string units;
    for (const std::u16string& entry : entries)
        units.append(entry).push_back(u'\0');
    units.push_back(u'\0');
    const BYTE* bytes = reinterpret_cast<const BYTE*>(units.data());
    return {bytes, bytes + units.size() * 2};
}

// Lets `edit` change the Application log's "Sources" list and writes the list back, in the type
// it was read with, when `edit` says it changed. Registry failures leave it as it was; the code
// of the first one, or 0.
LSTATUS EditEventSources(const std::function<bool(std::vector<std::u16string>&)>& edit) {
    HKEY key = nullptr;
    if (LSTATUS code =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, applicationLogKey, 0, KEY_ALL_ACCESS, &key))
        return code;
    std::uint32_t type = REG_MULTI_SZ;
    std::uint32_t size = 0;
    std::vector<BYTE> data;
    if (RegQueryValueExW(key, u"Sources", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        data.resize(size);
        if (RegQueryValueExW(key, u"Sources", nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            size = 0;
        data.resize(size);
    } else {
        type = REG_MULTI_SZ;
    }
    std::vector<std::u16string> entries = MultiStringEntries(data);
    LSTATUS code = ERROR_SUCCESS;
    if (edit(entries)) {
        const std::vector<BYTE> changed = MultiStringData(entries);
        code = RegSetValueExW(key, u"Sources", 0, type, changed.data(),
                              static_cast<std::uint32_t>(changed.size()));
    }
    RegCloseKey(key);
    return code;
}

// Opens the manager and the installed service, printing why when that fails.
bool OpenInstalled(const char16_t* serviceName, ServiceHandle& manager, ServiceHandle& service) {
    manager = ServiceHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        Print("OpenSCManager failed - %s\n", ErrorText().c_str());
        return false;
    }
    service = ServiceHandle(OpenServiceW(manager.Get(), serviceName, SERVICE_ALL_ACCESS));
    if (!service) {
        Print("OpenService failed - %s\n", ErrorText().c_str());
        return false;
    }
    return true;
}

// Looks at the status every interval while it is `pending`, with a dot for each look; the
// state it moved to, or 0 when the status could not be read.
DWORD WaitWhile(SC_HANDLE service, DWORD pending, std::chrono::milliseconds interval) {
    for (;;) {
        std::this_thread::sleep_for(interval);
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status))
            return 0;
        if (status.dwCurrentState != pending)
            return status.dwCurrentState;
        Print(".");
    }
}

// Asks the service to stop and waits: nothing when it refused, otherwise whether it stopped.
std::optional<bool> StopAndWait(SC_HANDLE service, const std::string& displayText,
                                std::chrono::milliseconds interval) {
    SERVICE_STATUS status{};
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status))
        return std::nullopt;
    Print("Stopping %s.", displayText.c_str());
    if (WaitWhile(service, SERVICE_STOP_PENDING, interval) == SERVICE_STOPPED) {
        Print("\n%s stopped.\n", displayText.c_str());
        return true;
    }
    Print("\n%s failed to stop.\n", displayText.c_str());
    return false;
}

std::u16string EventSourceKey(std::u16string_view name) {
    return std::u16string(applicationLogKey).append(u"\\").append(name);
}

// The source's key is written under "<name>/new" and renamed into place, and renamed to
// "<name>/old" before it is deleted ('/' is in no service's name): an install or a removal ended
// at any step leaves the whole key or none, and the next one replaces or removes what it left.
constexpr std::u16string_view pendingSuffix = u"/new";
constexpr std::u16string_view removedSuffix = u"/old";

std::u16string PendingEventSourceKey(const char16_t* serviceName) {
    return EventSourceKey(std::u16string(serviceName).append(pendingSuffix));
}

// Reads the value's data; a registry code (2 when the key or the value is missing).
LSTATUS ReadValueData(std::u16string_view keyName, std::u16string_view name,
                      std::vector<BYTE>& data) {
    HKEY key = nullptr;
    if (LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key))
        return code;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    LSTATUS code = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (code == ERROR_SUCCESS) {
        data.resize(size);
        code = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        data.resize(size);
    }
    RegCloseKey(key);
    return code;
}

// Whether the installed record of the service runs `image`.
bool RecordRuns(const char16_t* serviceName, std::u16string_view image) {
    std::vector<BYTE> path;
    std::u16string terminated(image);
    terminated.push_back(u'\0');
    const BYTE* bytes = reinterpret_cast<const BYTE*>(terminated.data());
    return ReadValueData(std::u16string(servicesKey).append(serviceName), u"ImagePath", path) ==
               ERROR_SUCCESS &&
           path == std::vector<BYTE>(bytes, bytes + terminated.size() * sizeof(char16_t));
}

// Whether the service's event source is missing in part: its key or one of its values, or its
// name in a "Sources" list that reads. A list that does not read says nothing of it.
bool LacksEventSource(const char16_t* serviceName) {
    const std::u16string key = EventSourceKey(serviceName);
    std::vector<BYTE> data;
    if (ReadValueData(key, u"EventMessageFile", data) != ERROR_SUCCESS ||
        ReadValueData(key, u"TypesSupported", data) != ERROR_SUCCESS)
        return true;
    const LSTATUS listed = ReadValueData(applicationLogKey, u"Sources", data);
    if (listed != ERROR_SUCCESS)
        return listed == ERROR_FILE_NOT_FOUND;
    const std::vector<std::u16string> sources = MultiStringEntries(data);
    return std::find(sources.begin(), sources.end(), serviceName) == sources.end();
}

// Takes the source's key away in one step, then deletes it.
void RemoveEventSourceKey(const char16_t* serviceName) {
    const std::u16string removed = std::u16string(serviceName).append(removedSuffix);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, EventSourceKey(removed));
    if (RegRenameKey(HKEY_LOCAL_MACHINE, EventSourceKey(serviceName), removed) == ERROR_SUCCESS)
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, EventSourceKey(removed));
}

} // namespace

void SetLiveServiceExitCode(std::uint32_t code) {
    if (CNTService* service = liveService.load())
        service->SetServiceSpecificExitCode(code);
}

void LogLiveServiceEvent(TextRange text, std::uint16_t type) {
    if (CNTService* service = liveService.load())
        service->LogEvent(text, type);
}

void PrintLiveServiceConsoleLine(TextRange text) {
    if (CNTService* service = liveService.load(); service && service->IsDebugging())
        Print("%.*s\n", static_cast<int>(text.Length()), text.begin);
}

AutoUString<UTF8> LastErrorText() {
    const std::optional<std::string_view> message = SystemMessageText(GetLastError());
    if (!message || message->size() < 2)
        return {};
    return AutoUString<UTF8>(TextRange(message->substr(0, message->size() - 2)));
}

AutoUString<UTF8> FormatLastErrorText(std::size_t bufferUnits) {
    AutoUString<UTF8> text = LastErrorText();
    // The system's texts are ASCII (bytes are units) and end in CR LF, which the text has lost.
    if (text.View().size() + 2 + 14 > bufferUnits)
        return {};
    return text;
}

CNTService::CNTService(const char16_t* serviceName, const char16_t* displayName)
    : serviceName_(serviceName), displayName_(displayName ? displayName : serviceName),
      displayText_(ToStdString(WindowsU16ToU8(U16TextRange(displayName_)))) {
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = SERVICE_STOPPED;
    liveService.store(this);
    char16_t user[userNameUnits];
    DWORD userSize = userNameUnits;
    BYTE sid[maxSidBytes];
    DWORD sidSize = maxSidBytes;
    char16_t domain[accountDomainUnits];
    DWORD domainSize = accountDomainUnits;
    SID_NAME_USE use;
    if (GetUserNameW(user, &userSize) &&
        LookupAccountNameW(nullptr, user, sid, &sidSize, domain, &domainSize, &use) &&
        IsValidSid(sid))
        userSid_.assign(sid, sid + GetLengthSid(sid));
}

CNTService::~CNTService() {
    CNTService* self = this;
    liveService.compare_exchange_strong(self, nullptr);
}

bool CNTService::ProcessCommandLine(int argc, const char16_t* const* argv) {
    using Action = bool (CNTService::*)();
    Action action = &CNTService::RunUnderServiceManager;
    for (int index = 1; index < argc; ++index) {
        const char16_t* argument = argv[index];
        if (!argument || argument[0] != u'-' || argument[1] == u'\0' || argument[2] != u'\0')
            continue;
        switch (argument[1]) {
        case u'd':
            debug_ = true;
            return Debug(argc, argv);
        case u'e':
            action = &CNTService::StopInstalledService;
            break;
        case u'i':
            action = &CNTService::Install;
            break;
        case u'l':
            // A trailing -l or -p names nothing.
            if (index + 1 < argc)
                accountName_ = argv[++index];
            break;
        case u'p':
            if (index + 1 < argc)
                password_ = argv[++index];
            break;
        case u's':
            action = &CNTService::StartInstalledService;
            break;
        case u'u':
            action = &CNTService::Remove;
            break;
        default:
            break;
        }
    }
    if (IsDebuggerPresent()) {
        debug_ = true;
        return Debug(argc, argv);
    }
    return (this->*action)();
}

bool CNTService::RunUnderServiceManager() {
    const OperatorSignalScope operatorSignals(LogOperatorSignal);
    const SERVICE_TABLE_ENTRYW table[] = {{serviceName_, &CNTService::ServiceMain},
                                          {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherW(table))
        return true;
    const std::string reason = ErrorText();
    LogEvent(reason, EVENTLOG_ERROR_TYPE);
    // The service manager never comes here; a person who ran the program by hand, without a
    // switch it knows, learns why nothing happened.
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::fflush(stderr);
    return false;
}

void CNTService::ServiceMain(DWORD argc, char16_t** argv) {
    CNTService* service = liveService.load();
    if (!service)
        return;
    service->statusHandle_ =
        RegisterServiceCtrlHandlerExW(service->serviceName_, &CNTService::ControlHandler, nullptr);
    if (!service->statusHandle_)
        return;
    if (service->Report(SERVICE_START_PENDING, 0, statusWaitHint, 0, service->NextCheckPoint()))
        service->Run(static_cast<int>(argc), argv);
    // The service manager's thread is none of the program's own, which free their per-thread
    // data (a thread name, crypto error state) when they end: the service's thread does it here,
    // while the process still waits for it.
    RunThreadExitCallbacks();
    service->Report(SERVICE_STOPPED, acceptedControls, statusWaitHint, service->serviceExitCode_,
                    0);
}

DWORD CNTService::ControlHandler(DWORD control, DWORD, void*, void*) {
    CNTService* service = liveService.load();
    if (!service)
        return ERROR_CALL_NOT_IMPLEMENTED;
    switch (control) {
    case SERVICE_CONTROL_STOP:
        service->SetCurrentState(SERVICE_STOP_PENDING);
        service->Stop();
        return ERROR_SUCCESS;
    case SERVICE_CONTROL_PAUSE:
        service->SetCurrentState(SERVICE_PAUSE_PENDING);
        service->OnPause();
        return ERROR_SUCCESS;
    case SERVICE_CONTROL_CONTINUE:
        service->SetCurrentState(SERVICE_CONTINUE_PENDING);
        service->OnContinue();
        return ERROR_SUCCESS;
    case SERVICE_CONTROL_INTERROGATE: {
        std::uint32_t state;
        {
            std::lock_guard hold(service->statusLock_);
            state = service->status_.dwCurrentState;
        }
        service->SetStatus(state, statusWaitHint, 0);
        return ERROR_SUCCESS;
    }
    case SERVICE_CONTROL_SHUTDOWN:
        service->OnShutdown();
        return ERROR_SUCCESS;
    case SERVICE_CONTROL_POWEREVENT:
        return ERROR_SUCCESS;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

BOOL CNTService::ConsoleControlHandler(DWORD event) {
    CNTService* service = liveService.load();
    if (!service || (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT))
        return FALSE;
    Print("Stopping %s.\n", service->displayText_.c_str());
    service->Stop();
    return TRUE;
}

std::uint32_t CNTService::NextCheckPoint() {
    std::lock_guard hold(statusLock_);
    return ++checkPoint_;
}

void CNTService::SetCurrentState(std::uint32_t state) {
    std::lock_guard hold(statusLock_);
    status_.dwCurrentState = state;
}

bool CNTService::Report(std::uint32_t state, std::uint32_t controls, std::uint32_t waitHint,
                        std::uint32_t exitCode, std::uint32_t checkPoint) {
    BOOL reported;
    {
        std::lock_guard hold(statusLock_);
        status_.dwCurrentState = state;
        status_.dwControlsAccepted = controls;
        status_.dwWin32ExitCode = exitCode ? ERROR_SERVICE_SPECIFIC_ERROR : ERROR_SUCCESS;
        status_.dwServiceSpecificExitCode = exitCode;
        status_.dwCheckPoint = checkPoint;
        status_.dwWaitHint = waitHint;
        reported = SetServiceStatus(statusHandle_, &status_);
    }
    if (!reported)
        LogEvent("SetServiceStatus() failed", EVENTLOG_ERROR_TYPE);
    return reported;
}

bool CNTService::SetStatus(std::uint32_t state, std::uint32_t waitHint, std::uint32_t exitCode) {
    if (debug_)
        return true;
    const bool settled = state == SERVICE_RUNNING || state == SERVICE_STOPPED;
    return Report(state, state == SERVICE_START_PENDING ? 0 : acceptedControls, waitHint, exitCode,
                  settled ? 0 : NextCheckPoint());
}

bool CNTService::Debug(int argc, const char16_t* const* argv) {
    Print("Debugging %s.\n", displayText_.c_str());
    const OperatorSignalScope operatorSignals(LogOperatorSignal);
    const bool handled = SetConsoleCtrlHandler(&CNTService::ConsoleControlHandler, TRUE);
    Run(argc, argv);
    if (handled)
        SetConsoleCtrlHandler(&CNTService::ConsoleControlHandler, FALSE);
    return serviceExitCode_ == 0;
}

bool CNTService::Install() {
    char16_t modulePath[modulePathUnits + 1];
    if (GetModuleFileNameW(nullptr, modulePath, modulePathUnits) == 0) {
        Print("Unable to install %s - %s\n", displayText_.c_str(), ErrorText().c_str());
        return false;
    }
    {
        ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager) {
            Print("OpenSCManager failed - %s\n", ErrorText().c_str());
            return false;
        }
        ServiceHandle service(CreateServiceW(manager.Get(), serviceName_, displayName_,
                                             SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                             SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, modulePath,
                                             nullptr, nullptr, nullptr, accountName_, password_));
        // An install ended (killed) between its record and its event source left a service that
        // exists without one: this install completes it, as the ended one would have.
        if (!service) {
            const DWORD code = GetLastError();
            if (code != ERROR_SERVICE_EXISTS || !LacksEventSource(serviceName_) ||
                !RecordRuns(serviceName_, modulePath)) {
                SetLastError(code);
                Print("CreateService failed - %s\n", ErrorText().c_str());
                return false;
            }
        }
        // A service without its event source would answer the next install that it exists and
        // never get one: the install is whole, or it takes back what it wrote.
        if (!RegisterEventLogSource(modulePath, EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE |
                                                    EVENTLOG_INFORMATION_TYPE)) {
            const std::string reason = ErrorText();
            // A record that an earlier install left stays for the next one to complete.
            if (service) {
                DeleteService(service.Get());
                UnregisterEventLogSource();
            }
            Print("Unable to install %s - %s\n", displayText_.c_str(), reason.c_str());
            return false;
        }
        Print("%s installed.\n", displayText_.c_str());
    }
    LogEvent("Service installed", EVENTLOG_INFORMATION_TYPE);
    return true;
}

bool CNTService::StopInstalledService() {
    ServiceHandle manager;
    ServiceHandle service;
    if (!OpenInstalled(serviceName_, manager, service))
        return false;
    const std::optional<bool> stopped = StopAndWait(service.Get(), displayText_, pollInterval_);
    // A refused stop says why, as a refused start does: a service that is not running (one that
    // was killed, say) has nothing to stop, and a stop or a restart that says nothing tells its
    // user nothing.
    if (!stopped)
        Print("%s failed to stop: %s\n", displayText_.c_str(), ErrorText().c_str());
    return stopped.value_or(false);
}

bool CNTService::Remove() {
    ServiceHandle manager;
    ServiceHandle service;
    if (!OpenInstalled(serviceName_, manager, service)) {
        // An install or a removal ended midway may have left the event source of a service that
        // is not there.
        if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
            UnregisterEventLogSource();
        return false;
    }
    StopAndWait(service.Get(), displayText_, pollInterval_);
    if (!DeleteService(service.Get())) {
        Print("DeleteService failed - %s\n", ErrorText().c_str());
        return false;
    }
    Print("%s removed.\n", displayText_.c_str());
    UnregisterEventLogSource();
    return true;
}

bool CNTService::StartInstalledService() {
    ServiceHandle manager;
    ServiceHandle service;
    if (!OpenInstalled(serviceName_, manager, service))
        return false;
    Print("Starting up %s.", displayText_.c_str());
    if (!StartServiceW(service.Get(), 0, nullptr)) {
        Print("\n%s failed to start: %s\n", displayText_.c_str(), ErrorText().c_str());
        return false;
    }
    if (WaitWhile(service.Get(), SERVICE_START_PENDING, pollInterval_) == SERVICE_RUNNING) {
        Print("\n%s started.\n", displayText_.c_str());
        return true;
    }
    Print("\n%s failed to start.\n", displayText_.c_str());
    return false;
}

bool CNTService::IsRunning(bool& running) {
    ServiceHandle manager;
    ServiceHandle service;
    SERVICE_STATUS status{};
    if (!OpenInstalled(serviceName_, manager, service) ||
        !QueryServiceStatus(service.Get(), &status))
        return false;
    running = status.dwCurrentState == SERVICE_RUNNING;
    return true;
}

bool CNTService::RegisterEventLogSource(const char16_t* messageFile, std::uint32_t types) {
    const std::u16string pending = PendingEventSourceKey(serviceName_);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, pending);
    HKEY source = nullptr;
    LSTATUS code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, pending, 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &source, nullptr);
    if (code == ERROR_SUCCESS) {
        const std::u16string_view path(messageFile);
        code = RegSetValueExW(source, u"EventMessageFile", 0, REG_EXPAND_SZ,
                              reinterpret_cast<const BYTE*>(messageFile),
                              static_cast<std::uint32_t>((path.size() + 1) * sizeof(char16_t)));
        if (code == ERROR_SUCCESS)
            code = RegSetValueExW(source, u"TypesSupported", 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&types), sizeof types);
        RegCloseKey(source);
        // What an earlier install or removal left of the source makes way.
        if (code == ERROR_SUCCESS) {
            RemoveEventSourceKey(serviceName_);
            code = RegRenameKey(HKEY_LOCAL_MACHINE, pending, serviceName_);
        }
        if (code != ERROR_SUCCESS)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, pending);
    }
    const LSTATUS listed = EditEventSources([this](std::vector<std::u16string>& sources) {
        if (std::find(sources.begin(), sources.end(), serviceName_) != sources.end())
            return false;
        sources.emplace_back(serviceName_);
        return true;
    });
    if (code == ERROR_SUCCESS)
        code = listed;
    SetLastError(code);
    return code == ERROR_SUCCESS;
}

void CNTService::UnregisterEventLogSource() {
    RemoveEventSourceKey(serviceName_);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, PendingEventSourceKey(serviceName_));
    EditEventSources([this](std::vector<std::u16string>& sources) {
        return std::erase(sources, std::u16string_view(serviceName_)) != 0;
    });
}

void CNTService::LogEvent(TextRange text, std::uint16_t type, std::uint32_t eventId) {
    lastError_ = GetLastError();
    if (eventId == DefaultEventId)
        eventId = type == EVENTLOG_ERROR_TYPE     ? 0xC0000002
                  : type == EVENTLOG_WARNING_TYPE ? 0x80000001
                                                  : 0x40000000;
    try {
        const AutoUString<UTF16> message = TerminatedU16Copy(WindowsU8ToU16(text));
        HANDLE source = RegisterEventSourceW(nullptr, serviceName_);
        if (!source)
            return;
        const char16_t* strings[] = {message.Begin()};
        ReportEventW(source, type, 0, eventId, userSid_.empty() ? nullptr : userSid_.data(), 1, 0,
                     strings, nullptr);
        DeregisterEventSource(source);
    } catch (const std::exception&) {
        // An event that cannot even be built is lost, as one the log refuses is.
    }
}
