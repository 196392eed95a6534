#include "win32/ServiceManager.h"

#include "support/AdoptedProcesses.h"
#include "support/DaemonInSession.h"
#include "support/ProcessState.h"
#include "support/ProgramRun.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"
#include "win32/LastError.h"
#include "win32/Registry.h"
#include "win32/Security.h"
#include "win32/ServiceDispatcher.h"
#include "win32/Wtf8.h"
#include "win32/internal/ServiceChildJobs.h"
#include "win32/internal/ServiceRuntime.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using namespace win32;
using namespace testing_support;
using namespace std::chrono_literals;

constexpr char16_t serviceName[] = u"StandIn";
constexpr std::u16string_view recordKey = u"SYSTEM\\CurrentControlSet\\Services\\StandIn";

std::string ServiceImage() {
    return ProgramDirectory() + "/stand_in_service";
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ServiceManager : public ::testing::Test {
protected:
    ServiceManager() { manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }
    ~ServiceManager() override {
        for (SC_HANDLE handle : services_)
            CloseServiceHandle(handle);
        CloseServiceHandle(manager_);
        unsetenv("ZEL_TEST_SERVICE_MODE");
    }

    SC_HANDLE Create(DWORD startType = SERVICE_DEMAND_START,
                     const std::string& image = ServiceImage(), const char16_t* account = nullptr,
                     const char16_t* name = serviceName) {
        const std::u16string path = *Utf16FromWtf8(image);
        SC_HANDLE service =
            CreateServiceW(manager_, name, u"Stand-in Service", SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_NORMAL, path.c_str(),
                           nullptr, nullptr, nullptr, account, nullptr);
        if (service)
            services_.push_back(service);
        return service;
    }

    SC_HANDLE Open(const char16_t* name = serviceName) {
        SC_HANDLE service = OpenServiceW(manager_, name, SERVICE_ALL_ACCESS);
        if (service)
            services_.push_back(service);
        return service;
    }

    static SERVICE_STATUS_PROCESS Query(SC_HANDLE service) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                         reinterpret_cast<BYTE*>(&status), sizeof status, &needed));
        return status;
    }

    // Waits until the service's state is `state`.
    static bool WaitForState(SC_HANDLE service, DWORD state) {
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
            if (Query(service).dwCurrentState == state)
                return true;
        }
        return false;
    }

    // The number on the service's output line "<label> <number>", waited for; 0 when none came.
    static int WaitForOutputNumber(const std::string& label) {
        const std::string output = detail::ServiceFolder(serviceName) + "/output.log";
        const std::string start = "\n" + label + " ";
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
            const std::string text = "\n" + ReadFile(output);
            const std::size_t at = text.find(start);
            // Only a whole line: the number may still be on its way.
            if (at != std::string::npos && text.find('\n', at + 1) != std::string::npos)
                return std::atoi(text.c_str() + at + start.size());
        }
        return 0;
    }

    // A started service that runs and takes the stop control.
    SC_HANDLE StartRunning() {
        SC_HANDLE service = Create();
        EXPECT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
        EXPECT_TRUE(WaitForState(service, SERVICE_RUNNING));
        return service;
    }

    TemporarySystemRoot root_;
    AdoptedProcesses adopted_;
    SC_HANDLE manager_ = nullptr;
    std::vector<SC_HANDLE> services_;
};

// What a caller does with the handles it opens, for the access tests.
enum class Use { Open, Query, Interrogate, Stop, Start, Delete, Create };

struct AccessCase {
    const char* name;
    DWORD managerAccess;
    const char16_t* service; // none: the manager alone
    DWORD serviceAccess;
    Use use;
    DWORD rootCode;   // what root gets: 0 for success, else the last error
    DWORD nobodyCode; // what the user "nobody" gets
};

// Opens the handles a case names and uses them; 0 when all succeeded, else the last error.
DWORD Attempt(const AccessCase& c) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, c.managerAccess);
    if (!manager)
        return GetLastError();
    SC_HANDLE service = nullptr;
    BOOL done = TRUE;
    SERVICE_STATUS status{};
    if (c.use == Use::Create) {
        service =
            CreateServiceW(manager, serviceName, nullptr, SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           u"/bin/true", nullptr, nullptr, nullptr, nullptr, nullptr);
        done = service != nullptr;
    } else if (c.service) {
        service = OpenServiceW(manager, c.service, c.serviceAccess);
        done = service != nullptr;
    }
    if (done && c.use != Use::Open && c.use != Use::Create) {
        switch (c.use) {
        case Use::Query:
            done = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
            break;
        case Use::Interrogate:
            done = ControlService(service, SERVICE_CONTROL_INTERROGATE, &status);
            break;
        case Use::Stop:
            done = ControlService(service, SERVICE_CONTROL_STOP, &status);
            break;
        case Use::Start:
            done = StartServiceW(service, 0, nullptr);
            break;
        default:
            done = DeleteService(service);
            break;
        }
    }
    const DWORD code = done ? ERROR_SUCCESS : GetLastError();
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return code;
}

// What each case gives when a child process that has become the user "nobody" attempts it.
std::vector<DWORD> AttemptAsNobody(const std::vector<AccessCase>& cases) {
    int results[2];
    if (::pipe(results) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(results[0]);
        constexpr uid_t nobody = 65534;
        // Dumpable as any process of that user, so that it may look at itself in /proc.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0)
            ::_exit(1);
        for (const AccessCase& c : cases) {
            const DWORD code = Attempt(c);
            if (::write(results[1], &code, sizeof code) != sizeof code)
                ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(results[1]);
    std::vector<DWORD> codes;
    for (DWORD code; ::read(results[0], &code, sizeof code) == sizeof code;)
        codes.push_back(code);
    ::close(results[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return codes;
}

TEST_F(ServiceManager, AnyoneMayReadOnlyRootMayChangeAndAHandleHoldsWhatItAskedFor) {
    constexpr DWORD genericRead = GENERIC_READ;
    constexpr DWORD genericExecute = 0x20000000;
    const std::vector<AccessCase> cases = {
        {"manager, all access", SC_MANAGER_ALL_ACCESS, nullptr, 0, Use::Open, 0, 5},
        {"manager, create", SC_MANAGER_CREATE_SERVICE, nullptr, 0, Use::Open, 0, 5},
        {"manager, lock", SC_MANAGER_LOCK, nullptr, 0, Use::Open, 0, 5},
        {"manager, boot configuration", SC_MANAGER_MODIFY_BOOT_CONFIG, nullptr, 0, Use::Open, 0, 5},
        {"manager, generic write", GENERIC_WRITE, nullptr, 0, Use::Open, 0, 5},
        {"manager, generic execute", genericExecute, nullptr, 0, Use::Open, 0, 5},
        {"manager, connect", SC_MANAGER_CONNECT, nullptr, 0, Use::Open, 0, 0},
        {"manager, generic read", genericRead, nullptr, 0, Use::Open, 0, 0},
        {"manager, read rights",
         READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS, nullptr, 0,
         Use::Open, 0, 0},
        {"service, all access", SC_MANAGER_CONNECT, serviceName, SERVICE_ALL_ACCESS, Use::Open, 0,
         5},
        {"service, start", SC_MANAGER_CONNECT, serviceName, SERVICE_START, Use::Open, 0, 5},
        {"service, stop", SC_MANAGER_CONNECT, serviceName, SERVICE_STOP, Use::Open, 0, 5},
        {"service, change", SC_MANAGER_CONNECT, serviceName, SERVICE_CHANGE_CONFIG, Use::Open, 0,
         5},
        {"service, pause", SC_MANAGER_CONNECT, serviceName, SERVICE_PAUSE_CONTINUE, Use::Open, 0,
         5},
        {"service, own controls", SC_MANAGER_CONNECT, serviceName, SERVICE_USER_DEFINED_CONTROL,
         Use::Open, 0, 5},
        {"service, delete", SC_MANAGER_CONNECT, serviceName, DELETE, Use::Open, 0, 5},
        {"service, generic all", SC_MANAGER_CONNECT, serviceName, GENERIC_ALL, Use::Open, 0, 5},
        {"service, query with read rights", SC_MANAGER_CONNECT, serviceName,
         READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS |
             SERVICE_INTERROGATE,
         Use::Query, 0, 0},
        {"service, query with generic read", SC_MANAGER_CONNECT, serviceName, genericRead,
         Use::Query, 0, 0},
        // The control channel takes controls from root alone.
        {"service, interrogate", SC_MANAGER_CONNECT, serviceName, SERVICE_INTERROGATE,
         Use::Interrogate, 0, 5},
        {"a missing service", SC_MANAGER_CONNECT, u"Missing", SERVICE_ALL_ACCESS, Use::Open, 1060,
         1060},
        // A handle without the right a call needs.
        {"query without the right", SC_MANAGER_CONNECT, serviceName, SERVICE_QUERY_CONFIG,
         Use::Query, 5, 5},
        {"stop with a query handle", SC_MANAGER_CONNECT, serviceName, SERVICE_QUERY_STATUS,
         Use::Stop, 5, 5},
        {"start with a query handle", SC_MANAGER_CONNECT, serviceName, SERVICE_QUERY_STATUS,
         Use::Start, 5, 5},
        {"delete with a query handle", SC_MANAGER_CONNECT, serviceName, SERVICE_QUERY_STATUS,
         Use::Delete, 5, 5},
        {"create with a connected manager", SC_MANAGER_CONNECT, nullptr, 0, Use::Create, 5, 5},
        // With the right, the call itself answers.
        {"start with the right", SC_MANAGER_CONNECT, serviceName, genericExecute, Use::Start, 1056,
         5},
        {"create with the right", GENERIC_ALL, nullptr, 0, Use::Create, 1073, 5},
    };
    SC_HANDLE service = StartRunning();
    const DWORD processId = Query(service).dwProcessId;
    // The other user must reach the registry and the service's status below the root.
    std::filesystem::permissions(root_.Path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const std::vector<DWORD> nobodyCodes = AttemptAsNobody(cases);
    ASSERT_EQ(nobodyCodes.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(Attempt(cases[index]), cases[index].rootCode);
        EXPECT_EQ(nobodyCodes[index], cases[index].nobodyCode);
    }
    // Nothing that was refused happened.
    EXPECT_EQ(Query(service).dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(Query(service).dwProcessId, processId);
    EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
}

TEST_F(ServiceManager, InstallsARecordThatNamesFindIgnoringCase) {
    ASSERT_NE(Create(SERVICE_DEMAND_START), nullptr);
    const auto dword = [](DWORD value) {
        return RawValue{REG_DWORD, Bytes(reinterpret_cast<BYTE*>(&value),
                                         reinterpret_cast<BYTE*>(&value) + sizeof value)};
    };
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"Type"), dword(0x10));
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"Start"), dword(3));
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"ErrorControl"), dword(1));
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"ImagePath"),
              (RawValue{REG_EXPAND_SZ, Utf16Data(*Utf16FromWtf8(ServiceImage()))}));
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"DisplayName"),
              (RawValue{REG_SZ, Utf16Data(u"Stand-in Service")}));
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"ObjectName"),
              (RawValue{REG_SZ, Utf16Data(u"LocalSystem")}));

    EXPECT_EQ(Create(SERVICE_DEMAND_START, ServiceImage(), nullptr, u"STANDIN"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    SC_HANDLE opened = Open(u"standin");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(Query(opened).dwCurrentState, SERVICE_STOPPED);

    EXPECT_TRUE(DeleteService(opened));
    EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_FALSE(DeleteService(opened));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceManager, RefusesServicesItCannotRun) {
    struct Case {
        const char16_t* name;
        DWORD startType;
        const char16_t* account;
        DWORD code;
    } cases[] = {
        {u"", SERVICE_DEMAND_START, nullptr, ERROR_INVALID_NAME},
        {u"a/b", SERVICE_DEMAND_START, nullptr, ERROR_INVALID_NAME},
        {u"a\\b", SERVICE_DEMAND_START, nullptr, ERROR_INVALID_NAME},
        {serviceName, SERVICE_BOOT_START, nullptr, ERROR_INVALID_PARAMETER},
        {serviceName, SERVICE_DEMAND_START, u"someone", ERROR_INVALID_SERVICE_ACCOUNT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Create(c.startType, ServiceImage(), c.account, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.code);
    }
    EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
    EXPECT_NE(Create(SERVICE_DEMAND_START, ServiceImage(), u".\\localsystem"), nullptr);
    EXPECT_EQ(Open(u"Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceManager, StartsStopsAndReportsTheLiveProcess) {
    SC_HANDLE service = StartRunning();
    const SERVICE_STATUS_PROCESS running = Query(service);
    EXPECT_EQ(running.dwControlsAccepted, SERVICE_ACCEPT_STOP);
    ASSERT_GT(running.dwProcessId, 0u);
    EXPECT_NE(running.dwProcessId, static_cast<DWORD>(getpid()));

    EXPECT_FALSE(StartServiceW(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // The reply carries the status the handler left, or a later one: the service's main thread
    // may report its stop before the reply is made.
    EXPECT_TRUE(status.dwCurrentState == SERVICE_STOP_PENDING ||
                status.dwCurrentState == SERVICE_STOPPED)
        << status.dwCurrentState;
    ASSERT_TRUE(AdoptedProcesses::WaitForExit(static_cast<int>(running.dwProcessId)));
    const SERVICE_STATUS_PROCESS stopped = Query(service);
    EXPECT_EQ(stopped.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(stopped.dwWin32ExitCode, ERROR_SUCCESS);
    EXPECT_EQ(stopped.dwProcessId, 0u);

    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    // Stopped, it starts again.
    EXPECT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    EXPECT_TRUE(WaitForState(service, SERVICE_RUNNING));
}

TEST_F(ServiceManager, ControlsReachTheHandlerOnlyWhenTheServiceTakesThem) {
    SC_HANDLE service = StartRunning();
    struct Case {
        DWORD control;
        DWORD code;
    } cases[] = {
        {SERVICE_CONTROL_INTERROGATE, ERROR_SUCCESS},
        {SERVICE_CONTROL_PAUSE, ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
        {SERVICE_CONTROL_SHUTDOWN, ERROR_INVALID_SERVICE_CONTROL},
        {99, ERROR_INVALID_SERVICE_CONTROL},
        // A control of the service's own that its handler does not implement.
        {200, ERROR_CALL_NOT_IMPLEMENTED},
    };
    for (const Case& c : cases) {
        SERVICE_STATUS status{};
        SetLastError(0);
        EXPECT_EQ(ControlService(service, c.control, &status), c.code == ERROR_SUCCESS)
            << c.control;
        EXPECT_EQ(GetLastError(), c.code) << c.control;
        // The reply carries the status after the handler, also for a refusal.
        EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING) << c.control;
    }
}

TEST_F(ServiceManager, AProcessThatEndedReadsAsStopped) {
    struct Case {
        int signal;
        DWORD exitCode;
    } cases[] = {
        // Killed, it could not report: the process terminated unexpectedly.
        {SIGKILL, ERROR_PROCESS_ABORTED},
        // SIGTERM is a stop control: the service reports that it stopped.
        {SIGTERM, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SC_HANDLE service = StartRunning();
        const int processId = static_cast<int>(Query(service).dwProcessId);
        ASSERT_EQ(kill(processId, c.signal), 0);
        if (c.signal == SIGKILL) {
            // Not reaped yet, the process is a zombie: it has ended all the same.
            ASSERT_TRUE(EndsWithin(processId, 10s));
            EXPECT_EQ(Query(service).dwCurrentState, SERVICE_STOPPED) << c.signal;
        }
        ASSERT_TRUE(AdoptedProcesses::WaitForExit(processId)) << c.signal;
        const SERVICE_STATUS_PROCESS status = Query(service);
        EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED) << c.signal;
        EXPECT_EQ(status.dwWin32ExitCode, c.exitCode) << c.signal;
        SERVICE_STATUS ignored{};
        EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &ignored));
        EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
        EXPECT_TRUE(DeleteService(service));
    }
}

// Killed, the service could not end what it started: its application dies with it (the death
// signal of the thread that forked it), and what the application started stays in the
// application's group, which the next start ends. What the service ran in its own group (as a
// restart it launched runs) and processes of other sessions are left alone.
TEST_F(ServiceManager, WhatAKilledServiceLeftRunningEndsAtItsNextStart) {
    setenv("ZEL_TEST_SERVICE_MODE", "with-application", 1);
    RunningProgram bystander("/bin/sleep", {"60"});
    SC_HANDLE service = StartRunning();
    const int processId = static_cast<int>(Query(service).dwProcessId);
    const int child = WaitForOutputNumber("child");
    const int application = WaitForOutputNumber("application");
    const int worker = WaitForOutputNumber("worker");
    ASSERT_GT(child, 0);
    ASSERT_GT(application, 0);
    ASSERT_GT(worker, 0);

    ASSERT_EQ(kill(processId, SIGKILL), 0);
    ASSERT_TRUE(AdoptedProcesses::WaitForExit(processId));
    EXPECT_TRUE(EndsWithin(application, 5s));
    // Nothing watches a service's processes between its starts: the worker outlives it.
    EXPECT_FALSE(AdoptedProcesses::WaitForExit(worker, 100ms));

    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    EXPECT_TRUE(AdoptedProcesses::WaitForExit(worker, 2s));
    EXPECT_TRUE(WaitForState(service, SERVICE_RUNNING));
    EXPECT_FALSE(HasEnded(child));
    EXPECT_FALSE(HasEnded(bystander.ProcessId()));
}

// Once nothing is left of an ended service's session, its id is free: a daemon of another
// program whose session leader took it, or that leads a group of its own, is none of the
// service's, and the next start leaves it alone. Rather than wait for the kernel to hand those ids
// to a daemon, the service's record is made to name the session the daemon is in, as if the
// ended service had had its id, and the control group it is in, as if that were a job of the
// service's; the start times it recorded stay theirs.
TEST_F(ServiceManager, AStartLeavesAloneADaemonWhoseSessionTookTheEndedServicesId) {
    const struct Case {
        const char* what;
        const char* mode;
        bool killed;
        bool groupOfApplication; // the daemon leads a group of its own, the application ran
    } cases[] = {
        {"after a stop", nullptr, false, false},
        {"after a kill", nullptr, true, false},
        {"after a kill of a service whose application ran", "with-application", true, true},
    };
    const std::string folder = detail::ServiceFolder(serviceName);
    SC_HANDLE service = Create();
    ASSERT_NE(service, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode)
            setenv("ZEL_TEST_SERVICE_MODE", c.mode, 1);
        else
            unsetenv("ZEL_TEST_SERVICE_MODE");
        ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
        ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
        const int processId = static_cast<int>(Query(service).dwProcessId);
        std::vector<int> left; // what the test ends itself, as nothing of the session is left
        const int application = c.groupOfApplication ? WaitForOutputNumber("application") : 0;
        if (c.groupOfApplication) {
            ASSERT_GT(application, 0);
            left = {WaitForOutputNumber("child"), WaitForOutputNumber("worker"), application};
        }
        if (c.killed) {
            ASSERT_EQ(kill(processId, SIGKILL), 0);
        } else {
            SERVICE_STATUS status{};
            ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
        }
        ASSERT_TRUE(AdoptedProcesses::WaitForExit(processId));
        for (int process : left) {
            ASSERT_GT(process, 0);
            kill(process, SIGKILL);
            ASSERT_TRUE(AdoptedProcesses::WaitForExit(process));
        }

        DaemonInSession daemon(c.groupOfApplication);
        ASSERT_GT(daemon.ProcessId(), 0) << daemon.Failure();
        detail::RecordedStatus recorded;
        ASSERT_TRUE(detail::ReadStatusFile(folder, recorded));
        ASSERT_EQ(recorded.process.processId, processId);
        ASSERT_EQ(recorded.status.dwCurrentState, c.killed ? SERVICE_RUNNING : SERVICE_STOPPED);
        recorded.process.processId = daemon.Session();
        ASSERT_EQ(detail::WriteStatusFile(folder, recorded), ERROR_SUCCESS);
        std::vector<std::string> jobs = detail::ReadRecordedJobs(folder);
        if (c.groupOfApplication && !jobs.empty()) {
            // The application's job is ended and gone; the record is made to name the control
            // group the daemon is in as well, which no job of the service's is.
            ASSERT_EQ(jobs.size(), 1u);
            jobs.push_back(jobs[0].substr(0, jobs[0].rfind('/')));
            ASSERT_EQ(detail::WriteRecordedJobs(folder, jobs), ERROR_SUCCESS);
        } else if (!c.groupOfApplication) {
            ASSERT_TRUE(jobs.empty());
        }

        ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
        ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
        EXPECT_FALSE(EndsWithin(daemon.ProcessId(), 200ms));

        const int next = static_cast<int>(Query(service).dwProcessId);
        SERVICE_STATUS status{};
        ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
        ASSERT_TRUE(AdoptedProcesses::WaitForExit(next));
    }
}

// As systemd ends what remains of a stopped unit: once the service reads as stopped, what it
// started in process groups of their own has ended. What it started in its own group, as the
// restart process is, outlives the stop.
TEST_F(ServiceManager, WhatAServiceStartedInGroupsOfItsOwnEndsWithItsStop) {
    setenv("ZEL_TEST_SERVICE_MODE", "with-children", 1);
    SC_HANDLE service = StartRunning();
    const int child = WaitForOutputNumber("child");
    const int grouped = WaitForOutputNumber("group");
    ASSERT_GT(child, 0);
    ASSERT_GT(grouped, 0);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
    EXPECT_TRUE(EndsWithin(grouped, 2s));
    EXPECT_FALSE(HasEnded(child));
}

// A stand-in service whose boot unit goes to a host folder of the test's own, where systemd
// seems to run.
class ServiceManagerWithBoot : public ServiceManager {
protected:
    ServiceManagerWithBoot() {
        setenv("ZEL_SYSTEMD_ROOT", host_.c_str(), 1);
        std::filesystem::create_directories(host_ + "/run/systemd/system");
    }
    ~ServiceManagerWithBoot() override { unsetenv("ZEL_SYSTEMD_ROOT"); }

    // The processes of this test's services that run, found by their image and system root
    // (other tests run theirs at the same time): what the manager tells is checked against them.
    std::vector<int> RunningServiceProcesses() const {
        const std::string ownRoot = "ZEL_SYSTEM_ROOT=" + root_.Path() + std::string(1, '\0');
        std::vector<int> running;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code unreadable;
            const int processId = std::stoi(name);
            if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) == ServiceImage() &&
                ReadFile(entry.path() / "environ").find(ownRoot) != std::string::npos &&
                !HasEnded(processId))
                running.push_back(processId);
        }
        return running;
    }

    bool HasBootUnit() const {
        return std::filesystem::exists(host_ + "/etc/systemd/system/zel-standin.service") ||
               std::filesystem::is_symlink(
                   host_ + "/etc/systemd/system/multi-user.target.wants/zel-standin.service");
    }

    // What "-u" does: it stops the service, looks at its status while it stops, and deletes it.
    static BOOL RemoveAsTheSwitchDoes(std::chrono::milliseconds pollInterval) {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceW(manager, serviceName, SERVICE_ALL_ACCESS);
        SERVICE_STATUS status{};
        if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
            do
                std::this_thread::sleep_for(pollInterval);
            while (QueryServiceStatus(service, &status) &&
                   status.dwCurrentState == SERVICE_STOP_PENDING);
        }
        const BOOL deleted = DeleteService(service);
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return deleted;
    }

    // What "-s" and "-e" do: the one starts the service and looks at its status while it starts,
    // the other stops it and looks while it stops.
    static void StartOrStopAsTheSwitchDoes(bool start) {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceW(manager, serviceName, SERVICE_ALL_ACCESS);
        SERVICE_STATUS status{};
        const DWORD pending = start ? SERVICE_START_PENDING : SERVICE_STOP_PENDING;
        if (start ? StartServiceW(service, 0, nullptr)
                  : ControlService(service, SERVICE_CONTROL_STOP, &status)) {
            do
                std::this_thread::sleep_for(5ms);
            while (QueryServiceStatus(service, &status) && status.dwCurrentState == pending);
        }
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }

    // The command and environment of the service's boot unit, as systemd reads them: each in
    // quotes, '%' and '$' doubled.
    struct BootCommand {
        std::string image;
        std::vector<std::string> environment;
    };
    BootCommand ReadBootCommand() const {
        const std::string text = ReadFile(host_ + "/etc/systemd/system/zel-standin.service");
        const auto words = [&](const std::string& setting) {
            const std::size_t start = text.find("\n" + setting + "=");
            const std::string line =
                start == std::string::npos
                    ? ""
                    : text.substr(start + setting.size() + 2,
                                  text.find('\n', start + 1) - start - setting.size() - 2);
            std::vector<std::string> found;
            std::string word;
            bool quoted = false;
            for (std::size_t at = 0; at < line.size(); ++at) {
                const char c = line[at];
                if (c == '"') {
                    if (quoted)
                        found.push_back(std::exchange(word, {}));
                    quoted = !quoted;
                } else if (quoted && c == '\\' && at + 1 < line.size()) {
                    word += line[++at];
                } else if (quoted) {
                    if ((c == '%' || c == '$') && at + 1 < line.size() && line[at + 1] == c)
                        ++at;
                    word += c;
                }
            }
            return found;
        };
        BootCommand command{words("ExecStart").at(0), words("Environment")};
        // At boot the real paths hold; the unit found here is the test's.
        command.environment.push_back("ZEL_SYSTEMD_ROOT=" + host_);
        return command;
    }

    // Runs the boot unit's command as systemd does, in a session of its own, or holds it before
    // its first step: a child of the test, stopped until it gets SIGCONT.
    int StartAsAtBoot(BootCommand command, bool held = false) const {
        std::vector<std::string> arguments{command.image};
        std::vector<char*> argv = ExecPointers(arguments);
        std::vector<char*> envp = ExecPointers(command.environment);
        const std::string output = root_ / "boot-output.log";
        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(file, STDOUT_FILENO);
            ::dup2(file, STDERR_FILENO);
            if (held)
                ::raise(SIGSTOP);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        int status = 0;
        if (held) {
            EXPECT_TRUE(::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status));
        }
        return child;
    }

    // Waits until the boot-started process has ended or runs as the service; false when it did
    // neither in time.
    static bool Settles(int process) {
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
            const detail::RecordedStatus live =
                detail::LiveStatus(detail::ServiceFolder(serviceName));
            if (HasEnded(process) || (live.process.processId == process &&
                                      live.status.dwCurrentState == SERVICE_RUNNING))
                return true;
        }
        return false;
    }

    // Whatever runs, and the name, after a case: the instance that runs, if any, must have its
    // record, and is stopped; nothing is left.
    void ExpectAtMostOneInstanceWithItsRecord(int bootStarted) {
        ASSERT_TRUE(Settles(bootStarted));
        const std::vector<int> running = RunningServiceProcesses();
        ASSERT_LE(running.size(), 1u) << "two instances run";
        if (!running.empty()) {
            ASSERT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey))
                << "process " << running[0] << " runs without a record";
            StartOrStopAsTheSwitchDoes(false);
            ASSERT_TRUE(AdoptedProcesses::WaitForExit(running[0]));
        }
        ASSERT_TRUE(AdoptedProcesses::WaitForExit(bootStarted));
        if (RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey)) {
            EXPECT_TRUE(RemoveAsTheSwitchDoes(5ms)) << GetLastError();
        }
        EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
        EXPECT_FALSE(HasBootUnit());
    }

    const std::string host_ = root_ / "host";
};

TEST_F(ServiceManagerWithBoot, DeletingAServiceThatRunsMarksItAndItsStopRemovesIt) {
    SC_HANDLE service = Create(SERVICE_AUTO_START);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    const int processId = static_cast<int>(Query(service).dwProcessId);

    ASSERT_TRUE(DeleteService(service)) << GetLastError();
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"DeleteFlag"),
              (RawValue{REG_DWORD, DwordData(1)}));
    EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
    // Marked, it does not come back at the next boot either.
    EXPECT_FALSE(HasBootUnit());
    // Marked, it neither starts, nor can its name be made again, nor deleted once more.
    EXPECT_FALSE(StartServiceW(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(Create(SERVICE_DEMAND_START), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(Query(service).dwProcessId, static_cast<DWORD>(processId));

    // It stays openable and controllable: a stop through a handle opened now ends it, and its
    // record and boot unit go with the stop. Handles opened before still answer: stopped.
    SC_HANDLE opened = Open();
    ASSERT_NE(opened, nullptr) << GetLastError();
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(opened, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    ASSERT_TRUE(WaitForState(opened, SERVICE_STOPPED));
    ASSERT_TRUE(AdoptedProcesses::WaitForExit(processId));
    EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
    EXPECT_FALSE(HasBootUnit());
    EXPECT_EQ(Query(service).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(Query(opened).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // The name is free again.
    EXPECT_NE(Create(SERVICE_DEMAND_START), nullptr) << GetLastError();
}

// Killed, a marked service could not remove itself: the first call that looks at it does, and
// ends what the killed instance's application left, since no start will come to do it.
TEST_F(ServiceManagerWithBoot, AMarkedServiceThatWasKilledGoesAtTheNextLook) {
    setenv("ZEL_TEST_SERVICE_MODE", "with-application", 1);
    enum class Look { Open, Start, Create };
    const struct Case {
        const char* what;
        Look look;
    } cases[] = {
        {"open", Look::Open},
        {"start", Look::Start},
        {"create", Look::Create},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SC_HANDLE service = Create(SERVICE_AUTO_START);
        ASSERT_NE(service, nullptr) << GetLastError();
        ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
        ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
        const int processId = static_cast<int>(Query(service).dwProcessId);
        const int worker = WaitForOutputNumber("worker");
        ASSERT_GT(worker, 0);
        ASSERT_TRUE(DeleteService(service)) << GetLastError();
        ASSERT_EQ(kill(processId, SIGKILL), 0);
        ASSERT_TRUE(AdoptedProcesses::WaitForExit(processId));
        EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
        EXPECT_FALSE(HasEnded(worker));

        switch (c.look) {
        case Look::Open:
            EXPECT_EQ(Open(), nullptr);
            EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
            break;
        case Look::Start:
            EXPECT_FALSE(StartServiceW(service, 0, nullptr));
            EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
            break;
        case Look::Create:
            EXPECT_NE(Create(SERVICE_DEMAND_START), nullptr) << GetLastError();
            break;
        }
        EXPECT_TRUE(AdoptedProcesses::WaitForExit(worker, 2s));
        if (c.look == Look::Create) {
            EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
            EXPECT_FALSE(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"DeleteFlag"));
            EXPECT_TRUE(DeleteService(Open()));
        }
        EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
        EXPECT_FALSE(HasBootUnit());
    }
}

// "-u" and "-s" at once, as configuration tools run them: the one stops the service, waits while
// it stops and deletes it; the other starts it. However they interleave, afterwards either
// nothing runs and there is no record, or the service runs with its record, marked for deletion,
// and a stop ends it and its record. A service never runs without its record.
TEST_F(ServiceManagerWithBoot, RemovingWhileStartingNeverLeavesAServiceWithoutARecord) {
    constexpr int rounds = 30;
    // The switch looks at the status once a second; the stand-in service stops in far less.
    constexpr auto pollInterval = 25ms;
    const auto startAsTheSwitchDoes = [] {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceW(manager, serviceName, SERVICE_ALL_ACCESS);
        StartServiceW(service, 0, nullptr);
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    };
    int ranOn = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        SC_HANDLE service = Create(SERVICE_AUTO_START);
        ASSERT_NE(service, nullptr) << GetLastError();
        ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
        ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
        const int first = static_cast<int>(Query(service).dwProcessId);

        BOOL removed = FALSE;
        std::thread remover([&] { removed = RemoveAsTheSwitchDoes(pollInterval); });
        std::this_thread::sleep_for(pollInterval * (round % 6) / 5);
        std::thread starter(startAsTheSwitchDoes);
        remover.join();
        starter.join();
        EXPECT_TRUE(removed) << GetLastError();
        // The stop reaches the instance that ran first; it may still be on its way out.
        ASSERT_TRUE(AdoptedProcesses::WaitForExit(first));

        const std::vector<int> running = RunningServiceProcesses();
        if (running.empty()) {
            EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
            EXPECT_FALSE(HasBootUnit());
            continue;
        }
        ++ranOn;
        ASSERT_EQ(running.size(), 1u);
        ASSERT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey))
            << "process " << running[0] << " runs without a record";
        EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"DeleteFlag"),
                  (RawValue{REG_DWORD, DwordData(1)}));
        // What "-e" does: it opens the service, stops it and waits while it stops.
        SC_HANDLE opened = Open();
        ASSERT_NE(opened, nullptr) << GetLastError();
        ASSERT_TRUE(WaitForState(opened, SERVICE_RUNNING));
        SERVICE_STATUS status{};
        ASSERT_TRUE(ControlService(opened, SERVICE_CONTROL_STOP, &status)) << GetLastError();
        ASSERT_TRUE(WaitForState(opened, SERVICE_STOPPED));
        ASSERT_TRUE(AdoptedProcesses::WaitForExit(running[0]));
        EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
        EXPECT_FALSE(HasBootUnit());
    }
    RecordProperty("RoundsTheStartedServiceRanOn", ranOn);
}

// What an install or a removal of an earlier version, or a hand, left of a record is no service:
// the first look removes it (the open that "-u" makes), and a creation replaces it. A key of
// another kind at the name (with sub keys, as the event log's) stays, and the name stays taken.
TEST_F(ServiceManagerWithBoot, LeftoversOfARecordGoAtTheFirstLookAndACreationReplacesThem) {
    const std::u16string pending = std::u16string(recordKey) + u"/new";
    const std::u16string removed = std::u16string(recordKey) + u"/old";
    const auto plantKey = [](std::u16string_view key, std::u16string_view value) {
        WriteRawValue(HKEY_LOCAL_MACHINE, key, value, REG_DWORD, DwordData(2));
    };
    const struct Case {
        const char* what;
        std::function<void()> plant;
        bool removedByALook;
    } cases[] = {
        {"a key without an image", [&] { plantKey(recordKey, u"Start"); }, true},
        {"a record being written", [&] { plantKey(pending, u"ImagePath"); }, true},
        {"a record being deleted", [&] { plantKey(removed, u"Start"); }, true},
        {"a boot unit",
         [&] {
             Create(SERVICE_AUTO_START);
             ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, recordKey), ERROR_SUCCESS);
         },
         true},
        {"a key of another kind",
         [&] { plantKey(std::u16string(recordKey) + u"\\Parameters", u"Start"); }, false},
    };
    for (bool look : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (look ? ", looked at" : ", created over"));
            c.plant();
            const bool another = !c.removedByALook;
            if (look) {
                EXPECT_EQ(Open(), nullptr);
                EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
            } else {
                SetLastError(ERROR_SUCCESS);
                EXPECT_EQ(Create(SERVICE_AUTO_START) != nullptr, !another) << GetLastError();
                EXPECT_EQ(GetLastError(), another ? ERROR_SERVICE_EXISTS : ERROR_SUCCESS);
            }
            EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, pending));
            EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, removed));
            if (another) {
                EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
                ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, recordKey), ERROR_SUCCESS);
            } else if (look) {
                EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
                EXPECT_FALSE(HasBootUnit());
            } else {
                EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"Start"),
                          (RawValue{REG_DWORD, DwordData(SERVICE_AUTO_START)}));
                EXPECT_TRUE(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"ImagePath"));
                EXPECT_TRUE(HasBootUnit());
                EXPECT_TRUE(DeleteService(Open()));
            }
            EXPECT_FALSE(std::filesystem::exists(detail::ServiceFolder(serviceName)));
        }
    }
}

// Marked for deletion, a service does not come back at the next boot: the mark removes its boot
// unit, and a start from the unit (a power loss came before the unit's removal reached the disk,
// or the unit outlived its record) of a record that is marked or gone completes the removal and
// starts nothing.
TEST_F(ServiceManagerWithBoot, AServiceMarkedForDeletionDoesNotComeBackAtTheNextBoot) {
    const struct Case {
        const char* what;
        bool marked; // else the record is gone and its unit stayed
    } cases[] = {
        {"marked while it ran, its processes ended since", true},
        {"gone, its unit left", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SC_HANDLE service = Create(SERVICE_AUTO_START);
        ASSERT_NE(service, nullptr) << GetLastError();
        const BootCommand command = ReadBootCommand();
        if (c.marked) {
            ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
            ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
            const int processId = static_cast<int>(Query(service).dwProcessId);
            ASSERT_TRUE(DeleteService(service)) << GetLastError();
            EXPECT_FALSE(HasBootUnit());
            ASSERT_EQ(kill(processId, SIGKILL), 0);
            ASSERT_TRUE(AdoptedProcesses::WaitForExit(processId));
        } else {
            ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, recordKey), ERROR_SUCCESS);
        }

        const int bootStarted = StartAsAtBoot(command);
        EXPECT_TRUE(AdoptedProcesses::WaitForExit(bootStarted, 5s));
        EXPECT_EQ(RunningServiceProcesses(), std::vector<int>{});
        EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
        EXPECT_FALSE(HasBootUnit());
        EXPECT_FALSE(std::filesystem::exists(detail::ServiceFolder(serviceName)));
    }
}

// A start from the boot unit takes the steps of a start through the manager, under the start
// lock: held before its first step while "-s", "-u" and "-e" run, and let go then, it never makes
// a second instance, nor runs without its record.
TEST_F(ServiceManagerWithBoot, ABootStartBesideTheSwitchesNeverRunsTwiceOrWithoutARecord) {
    enum class Switch { Start, Remove, Stop };
    const struct Case {
        const char* what;
        std::vector<Switch> switches;
        bool bootStartRuns;
    } cases[] = {
        {"-s", {Switch::Start}, false},
        {"-u", {Switch::Remove}, false},
        {"-s, -u", {Switch::Start, Switch::Remove}, false},
        {"-s, -e", {Switch::Start, Switch::Stop}, true},
        {"-s, -u, -e", {Switch::Start, Switch::Remove, Switch::Stop}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Create(SERVICE_AUTO_START), nullptr) << GetLastError();
        const int bootStarted = StartAsAtBoot(ReadBootCommand(), true);
        for (Switch action : c.switches) {
            if (action == Switch::Remove)
                EXPECT_TRUE(RemoveAsTheSwitchDoes(5ms)) << GetLastError();
            else
                StartOrStopAsTheSwitchDoes(action == Switch::Start);
        }
        ASSERT_EQ(kill(bootStarted, SIGCONT), 0);
        ASSERT_TRUE(Settles(bootStarted));
        EXPECT_EQ(!HasEnded(bootStarted), c.bootStartRuns);
        ExpectAtMostOneInstanceWithItsRecord(bootStarted);
    }
}

// "-u" a moment after the machine started the service at boot, over many such moments: the
// service either runs with its record, marked, and goes with its stop, or is gone with nothing
// running.
TEST_F(ServiceManagerWithBoot, RemovingJustAfterABootStartNeverLeavesAServiceWithoutARecord) {
    int ranOn = 0;
    for (int delay = 0; delay <= 90; delay += 10) {
        SCOPED_TRACE("-u " + std::to_string(delay) + " ms after the boot start");
        ASSERT_NE(Create(SERVICE_AUTO_START), nullptr) << GetLastError();
        const int bootStarted = StartAsAtBoot(ReadBootCommand());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        EXPECT_TRUE(RemoveAsTheSwitchDoes(5ms)) << GetLastError();
        ASSERT_TRUE(Settles(bootStarted));
        if (!HasEnded(bootStarted)) {
            ++ranOn;
            EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, recordKey, u"DeleteFlag"),
                      (RawValue{REG_DWORD, DwordData(1)}));
        }
        ExpectAtMostOneInstanceWithItsRecord(bootStarted);
    }
    RecordProperty("RoundsTheBootStartedServiceRanOn", ranOn);
}

TEST_F(ServiceManager, ASigtermBeforeTheServiceTakesStopsWaitsUntilItDoes) {
    setenv("ZEL_TEST_SERVICE_MODE", "slow-start", 1);
    SC_HANDLE service = Create();
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(WaitForState(service, SERVICE_START_PENDING));
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    const int processId = static_cast<int>(Query(service).dwProcessId);
    ASSERT_EQ(kill(processId, SIGTERM), 0);
    ASSERT_TRUE(AdoptedProcesses::WaitForExit(processId));
    EXPECT_EQ(Query(service).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(Query(service).dwWin32ExitCode, ERROR_SUCCESS);
}

TEST_F(ServiceManager, StartFailuresGiveTheirCodes) {
    const std::string missing = root_ / "missing";
    struct Case {
        std::string image;
        DWORD startType;
        const char* mode;
        DWORD code;
    } cases[] = {
        {missing, SERVICE_DEMAND_START, nullptr, ERROR_FILE_NOT_FOUND},
        {ServiceImage(), SERVICE_DISABLED, nullptr, ERROR_SERVICE_DISABLED},
        // A program that never connects to the service manager.
        {ServiceImage(), SERVICE_DEMAND_START, "exit", ERROR_SERVICE_REQUEST_TIMEOUT},
    };
    for (const Case& c : cases) {
        if (c.mode)
            setenv("ZEL_TEST_SERVICE_MODE", c.mode, 1);
        SC_HANDLE service = Create(c.startType, c.image);
        ASSERT_NE(service, nullptr);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(StartServiceW(service, 0, nullptr)) << c.image;
        EXPECT_EQ(GetLastError(), c.code) << c.image;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.image;
        EXPECT_EQ(Query(service).dwCurrentState, SERVICE_STOPPED);
        EXPECT_TRUE(DeleteService(service));
        unsetenv("ZEL_TEST_SERVICE_MODE");
    }
}

TEST_F(ServiceManager, TheDispatcherNeedsAStartByTheManager) {
    const SERVICE_TABLE_ENTRYW table[] = {{serviceName, [](DWORD, char16_t**) {}},
                                          {nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    EXPECT_EQ(RegisterServiceCtrlHandlerExW(
                  serviceName, [](DWORD, DWORD, void*, void*) -> DWORD { return 0; }, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_IN_EXE);
}

TEST_F(ServiceManager, AutomaticServicesGetABootUnitWhereSystemdRuns) {
    const std::string host = root_ / "host";
    const std::string unit = host + "/etc/systemd/system/zel-standin.service";
    const std::string link =
        host + "/etc/systemd/system/multi-user.target.wants/zel-standin.service";
    setenv("ZEL_SYSTEMD_ROOT", host.c_str(), 1);
    struct Case {
        bool systemdRuns;
        DWORD startType;
        bool unitWritten;
    } cases[] = {
        {true, SERVICE_AUTO_START, true},
        {true, SERVICE_DEMAND_START, false},
        {false, SERVICE_AUTO_START, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(host);
        if (c.systemdRuns)
            std::filesystem::create_directories(host + "/run/systemd/system");
        SC_HANDLE service = Create(c.startType);
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(std::filesystem::exists(unit), c.unitWritten) << c.startType;
        if (c.unitWritten) {
            EXPECT_EQ(std::filesystem::read_symlink(link), "../zel-standin.service");
            const std::string text = ReadFile(unit);
            EXPECT_NE(text.find("\nDescription=Stand-in Service\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\nExecStart=\"" + ServiceImage() + "\"\n"), std::string::npos)
                << text;
            EXPECT_NE(text.find("\"ZEL_SERVICE_NAME=StandIn\""), std::string::npos) << text;
            EXPECT_NE(text.find("\"GNUTLS_NO_IMPLICIT_INIT=1\""), std::string::npos) << text;
            EXPECT_NE(text.find("\"ZEL_SYSTEM_ROOT=" + root_.Path() + "\""), std::string::npos)
                << text;
            EXPECT_EQ(text.find("ZEL_SYSTEMD_ROOT"), std::string::npos) << text;
            EXPECT_NE(text.find("\nKillMode=mixed\nDelegate=yes\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\nWantedBy=multi-user.target\n"), std::string::npos) << text;
        }
        EXPECT_TRUE(DeleteService(service));
        EXPECT_FALSE(std::filesystem::exists(unit));
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
    unsetenv("ZEL_SYSTEMD_ROOT");
}

TEST_F(ServiceManager, UnitTextKeepsSpecifiersAndQuotesLiteral) {
    const std::string host = root_ / "host";
    setenv("ZEL_SYSTEMD_ROOT", host.c_str(), 1);
    std::filesystem::create_directories(host + "/run/systemd/system");
    const std::string image = root_ / "odd \"dir\" 100%$/service";
    ASSERT_NE(Create(SERVICE_AUTO_START, image, nullptr, u"Odd Name"), nullptr);
    const std::string text = ReadFile(host + "/etc/systemd/system/zel-odd\\x20name.service");
    EXPECT_NE(text.find("\nExecStart=\"" + root_.Path() + "/odd \\\"dir\\\" 100%%$$/service\"\n"),
              std::string::npos)
        << text;
    // A line end would end the setting early: such a path is refused, and nothing stays.
    EXPECT_EQ(Create(SERVICE_AUTO_START, root_ / "two\nlines", nullptr, u"Other"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(
        RegistryKeyPresent(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Other"));
    unsetenv("ZEL_SYSTEMD_ROOT");
}

} // namespace
