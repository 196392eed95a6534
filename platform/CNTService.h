// The base of a program that is both a service and the tool that installs, removes, starts,
// stops and debugs it. The switches of its command line choose what it does:
//
//   -i install   -u remove (stopping it first)   -s start   -e stop   -d run in the console
//   -l <account> and -p <password>: the account the installed service runs as
//
// A switch is an argument of exactly two characters starting with '-'. A later action replaces
// an earlier one; -d anywhere runs the service in the console at once, and so does any action
// under a debugger. Without an action the program runs under the service manager. The actions
// print their progress to standard output and give true (the exit code 1) on success.
//
// Under the service manager the service reports START_PENDING, then RUNNING from Run,
// STOP_PENDING when told to stop, and STOPPED once Run has returned; Stop is called on the
// dispatcher's thread (or, in a console run, on the thread that receives Ctrl-C, SIGINT, Ctrl-\,
// SIGQUIT or SIGTERM). In both runs SIGHUP, SIGUSR1 and SIGUSR2 leave the service running, with
// a "critical" line that says so. One object lives at a time: the service manager's callbacks
// reach it.
#pragma once

#include "foundation/core/AutoUString.h"
#include "win32/EventLog.h"
#include "win32/ServiceDispatcher.h"
#include "win32/ServiceManager.h"
#include "win32/ServiceStatus.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CNTService {
public:
    static constexpr std::uint32_t DefaultEventId = 0xFFFFFFFF;
    static constexpr std::chrono::milliseconds DefaultStatusPollInterval{1000};

    // The names are NUL-terminated and must outlive the object; without a display name the
    // service name is shown.
    explicit CNTService(const char16_t* serviceName, const char16_t* displayName = nullptr);
    virtual ~CNTService();
    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    // The service's work; returns when it has stopped.
    virtual void Run(int argc, const char16_t* const* argv) = 0;
    // Asks Run to return.
    virtual void Stop() = 0;
    virtual void OnPause() {}
    virtual void OnContinue() {}
    virtual void OnShutdown() { Stop(); }

    // Carries out what the switches ask for; the arguments must live as long as the call.
    virtual bool ProcessCommandLine(int argc, const char16_t* const* argv);
    // Connects to the service manager and returns once the service has stopped; false, with an
    // error event, when the program was not started by the service manager.
    virtual bool RunUnderServiceManager();
    virtual bool Install();
    virtual bool Remove();
    virtual bool StopInstalledService();
    // Whether the query worked; `running` tells whether the service runs.
    virtual bool IsRunning(bool& running);
    virtual bool StartInstalledService();
    // Runs the service in the console until Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT) or SIGTERM stops
    // it; false when the run set a service-specific exit code.
    virtual bool Debug(int argc, const char16_t* const* argv);
    // Registers the service as the event source "<name>" of the Application log; false, with
    // the first failure's code as the last error, when its key or its entry in the "Sources" list
    // could not be written.
    virtual bool RegisterEventLogSource(const char16_t* messageFile, std::uint32_t types);
    virtual void UnregisterEventLogSource();
    // Reports an event under the service's name. The default identifier follows the type:
    // 0xC0000002 for errors, 0x80000001 for warnings, 0x40000000 otherwise.
    virtual void LogEvent(TextRange text, std::uint16_t type,
                          std::uint32_t eventId = DefaultEventId);

    // Reports the status to the service manager (a console run reports nothing and gives true);
    // a failure is logged as an error event and gives false.
    bool SetStatus(std::uint32_t state, std::uint32_t waitHint, std::uint32_t exitCode);

    // The service-specific code reported with SERVICE_STOPPED once Run has returned: 0 reports
    // a clean stop; any other value ERROR_SERVICE_SPECIFIC_ERROR with this code, and makes a
    // console run fail. Set from Run's thread.
    void SetServiceSpecificExitCode(std::uint32_t code) { serviceExitCode_ = code; }

    // How long the start and stop actions wait between two looks at the service's status.
    void SetStatusPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }

    bool IsDebugging() const { return debug_; }
    // What -l and -p gave, or null.
    const char16_t* AccountName() const { return accountName_; }
    const char16_t* Password() const { return password_; }
    // The last error when the last event was logged.
    std::uint32_t LastError() const { return lastError_; }

private:
    static void ServiceMain(win32::DWORD argc, char16_t** argv);
    static win32::DWORD ControlHandler(win32::DWORD control, win32::DWORD eventType,
                                       void* eventData, void* context);
    static win32::BOOL ConsoleControlHandler(win32::DWORD event);

    // Reports the status record with these fields; logs a failure.
    bool Report(std::uint32_t state, std::uint32_t controls, std::uint32_t waitHint,
                std::uint32_t exitCode, std::uint32_t checkPoint);
    std::uint32_t NextCheckPoint();
    void SetCurrentState(std::uint32_t state);

    const char16_t* serviceName_;
    const char16_t* displayName_;
    std::string displayText_; // the display name in UTF-8, for the console
    std::uint32_t lastError_ = 0;
    bool debug_ = false;
    std::mutex
        statusLock_; // the status is reported from the service's and the dispatcher's threads
    std::uint32_t checkPoint_ = 0;
    std::uint32_t serviceExitCode_ = 0;
    win32::SERVICE_STATUS status_{};
    win32::SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
    std::vector<win32::BYTE> userSid_;
    const char16_t* accountName_ = nullptr;
    const char16_t* password_ = nullptr;
    std::chrono::milliseconds pollInterval_ = DefaultStatusPollInterval;
};

// SetServiceSpecificExitCode on the service object that lives now; nothing without one.
void SetLiveServiceExitCode(std::uint32_t code);
// LogEvent on the service object that lives now: for what the service must tell where its own
// logs cannot be written. Nothing without one.
void LogLiveServiceEvent(TextRange text, std::uint16_t type);
// `text` as a line on the console when the service object that lives now runs in one (-d): for
// what the person who started it must see at once. Nothing under the service manager.
void PrintLiveServiceConsoleLine(TextRange text);

// The system's text for the last error without its line end, whole; empty when it has none.
// The console messages take it so: a buffer of a fixed size would drop the long texts (the
// registry's corruption, 1015).
AutoUString<UTF8> LastErrorText();
// The same when that and 14 more units fit in `bufferUnits`; otherwise empty.
AutoUString<UTF8> FormatLastErrorText(std::size_t bufferUnits);
