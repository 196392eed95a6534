// The whole service: its body behind the service framework, run in the console and under the
// service manager, with the local root server, a signed masthead and the demo application.
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogWriter.h"
#include "platform/ConfigurationKey.h"
#include "platform/MyNTService.h"
#include "platform/SQLite.h"
#include "service/NerioCommonState.h"
#include "service/NerioService.h"
#include "service/ServiceMachine.h"
#include "service/ServiceSettings.h"
#include "service/SupervisorTesting.h"
#include "support/AdoptedProcesses.h"
#include "support/FileSizeLimit.h"
#include "support/PidNamespace.h"
#include "support/ProcessState.h"
#include "support/ProgramRun.h"
#include "support/RegistryValues.h"
#include "support/TiedChild.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/ServiceManager.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace service_tests;
using namespace std::chrono_literals;
using testing_support::AdoptedProcesses;
using testing_support::RunProgram;

// The service as its tests run it (tests/service/fixtures/NerioServiceHost.cpp).
std::string Host() {
    return testing_support::ProgramDirectory() + "/nerio_service_host";
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Whether the parts appear in the text in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos)
            return false;
        at += part.size();
    }
    return true;
}

// The text of the last of the CR LF ended lines.
std::string LastLine(const std::string& log) {
    const std::size_t end = log.size() >= 2 ? log.size() - 2 : 0;
    const std::size_t start = end == 0 ? std::string::npos : log.rfind("\r\n", end - 1);
    return log.substr(start == std::string::npos ? 0 : start + 2,
                      end - (start == std::string::npos ? 0 : start + 2));
}

// The process id of the application that answers on the port, or 0.
int ApplicationProcess(std::uint16_t port) {
    const std::optional<std::string> body = HttpGet(port, "/env");
    const std::size_t at = body ? body->find("\"pid\":") : std::string::npos;
    return at == std::string::npos ? 0 : std::atoi(body->c_str() + at + 6);
}

TEST(ServiceRun, AConsoleRunDeploysTheSiteRedeploysANewVersionAndStopsLeavingNothing) {
    ServiceMachine machine;
    const std::uint16_t port = machine.ApplicationPort();
    testing_support::RunningProgram service(Host(), {"-d"}, {{"ZEL_TEST_UPDATE_CHECK_MS", "100"}});

    int first = 0;
    ASSERT_TRUE(Eventually([&] { return (first = ApplicationProcess(port)) != 0; }))
        << machine.WrapperLog();
    EXPECT_EQ(FileText(machine.Install("Nerio/service-app/MARK")), "first");

    machine.PublishSite(2, "second");
    int second = 0;
    ASSERT_TRUE(Eventually([&] {
        second = ApplicationProcess(port);
        return second != 0 && second != first;
    })) << machine.WrapperLog();
    EXPECT_EQ(FileText(machine.Install("Nerio/service-app/MARK")), "second");
    EXPECT_FALSE(ProcessEntryExists(first));

    ASSERT_EQ(kill(service.ProcessId(), SIGINT), 0);
    EXPECT_EQ(service.Wait(), 1);
    EXPECT_FALSE(ProcessEntryExists(second));
    EXPECT_FALSE(HttpGet(port, "/env"));

    const std::string log = machine.WrapperLog();
    EXPECT_TRUE(InOrder(log, {"Nerio service version 9.5.12.68 starting",
                              "OpenSSL Initialized (Non-FIPS Mode)",
                              "Using OpenSSL crypto library libZELcrypto64 - ",
                              "[Nerio] Found updated Nerio Common site Nerio Common v1",
                              "[Nerio] Found updated Nerio Common site Nerio Common v2",
                              "Nerio received stop request", "[Nerio] Stopping Nerio service app"}))
        << log;
    // The application log has the application's own lines, and none of the service's.
    const std::string application = machine.ApplicationLog();
    EXPECT_TRUE(Contains(application, "demo-app")) << application;
    EXPECT_FALSE(Contains(application, "[Nerio]")) << application;
}

TEST(ServiceRun, TheHostSettingNamesTheRootServerWhateverTheGatherURLSays) {
    ServiceMachine machine;
    MastheadChoice masthead = machine.Masthead();
    masthead.gatherURL = "https://root.invalid:" + std::to_string(machine.RootServer().FilePort()) +
                         "/cgi-bin/gather";
    machine.WriteMasthead(masthead);
    machine.SetSetting("NerioAppEnv", "PLATFORM", "HOST", "127.0.0.1");
    testing_support::RunningProgram service(Host(), {"-d"}, {{"ZEL_TEST_UPDATE_CHECK_MS", "100"}});
    EXPECT_TRUE(Eventually([&] { return ApplicationProcess(machine.ApplicationPort()) != 0; }))
        << machine.WrapperLog();
    ASSERT_EQ(kill(service.ProcessId(), SIGINT), 0);
    EXPECT_EQ(service.Wait(), 1);
}

// Settings that hold no valid UTF-16 text (a surrogate without its pair) are absent: the service
// itself (not the test host, which takes its check period from the environment) runs with their
// defaults, and its log names each of them.
TEST(ServiceRun, SettingsThatAreNoValidUtf16TakeTheirDefaultsAndAreNamed) {
    ServiceMachine machine;
    const std::u16string unpaired = std::u16string(1, char16_t(0xD800)) + u"1";
    struct Case {
        const char* application;
        const char* module;
        const char* variable;
    } cases[] = {
        {"NerioService", "Gather", "InactivityTimeoutSeconds"}, // a number read before the logs
        {"Nerio", "Logging", "LogPath"},                        // a text with a default
        {"NerioAppEnv", "PLATFORM", "HOST"},                    // the root server's host
        // The wrapper log's own settings, read before there is a log to tell.
        {"NerioService", "Logging", "LogPath"},
        {"NerioService", "Logging", "LogMaxSize"},
        {"NerioService", "Logging", "Verbose"},
    };
    for (const Case& c : cases)
        SetRawTextSetting(c.application, c.module, c.variable, unpaired);
    machine.SetSetting("NerioService", "Supervisor", "UpdateCheckSeconds", "1");
    testing_support::RunningProgram service(testing_support::ProgramDirectory() + "/nerio-service",
                                            {"-d"});
    EXPECT_TRUE(Eventually([&] { return ApplicationProcess(machine.ApplicationPort()) != 0; }))
        << machine.WrapperLog();
    ASSERT_EQ(kill(service.ProcessId(), SIGINT), 0);
    EXPECT_EQ(service.Wait(), 1);
    const std::string log = machine.WrapperLog();
    for (const Case& c : cases) {
        const std::string setting = std::string("Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\"
                                                "Settings\\Client\\_") +
                                    c.application + "_" + c.module + "_" + c.variable + "\\value";
        EXPECT_TRUE(Contains(log, " -- The setting " + setting +
                                      " is not valid UTF-16 text and is taken as absent\r\n"))
            << setting << "\n"
            << log;
    }
    // The application log at its default place.
    EXPECT_TRUE(Contains(machine.ApplicationLog(), "demo-app"));
}

// Another program holding the common-state database (an administrator's shell after BEGIN
// EXCLUSIVE) never holds up a stop, whether it took the lock before the start or while the
// service runs: the service says it waits, ends within seconds of the stop, and the record stays.
TEST(ServiceRun, ALockedDatabaseIsToldAndHoldsUpNoStop) {
    const std::string waiting =
        "[Nerio] NerioCommonState.db is locked by another program; waiting until it is free";
    for (const bool beforeTheStart : {true, false}) {
        SCOPED_TRACE(beforeTheStart ? "locked before the start" : "locked while running");
        ServiceMachine machine;
        std::optional<CommonStateRecord> recorded;
        if (beforeTheStart) {
            SQLite::ConnectionHolder database = OpenCommonStateDatabase();
            SiteInfo site;
            site.id = 1;
            site.name = "Nerio Common";
            site.version = 1;
            WriteCommonState(database.get(), site);
            recorded = ReadCommonState(database.get());
        }
        std::optional<SQLite::ConnectionHolder> holder;
        const auto lock = [&] {
            holder.emplace(SQLite::Open(machine.Install(NerioCommonStateFileName).c_str()));
            SQLite::Exec(holder->get(), "begin exclusive", nullptr, nullptr);
        };
        if (beforeTheStart)
            lock();
        testing_support::RunningProgram service(Host(), {"-d"},
                                                {{"ZEL_TEST_UPDATE_CHECK_MS", "100"}});
        if (!beforeTheStart) {
            ASSERT_TRUE(Eventually([&] { return ApplicationProcess(machine.ApplicationPort()); }))
                << machine.WrapperLog();
            SQLite::ConnectionHolder reader =
                SQLite::Open(machine.Install(NerioCommonStateFileName).c_str());
            recorded = ReadCommonState(reader.get());
            lock();
        }
        ASSERT_TRUE(Eventually([&] { return Contains(machine.WrapperLog(), waiting); }, 10s))
            << machine.WrapperLog();
        ASSERT_EQ(kill(service.ProcessId(), SIGINT), 0);
        EXPECT_TRUE(testing_support::EndsWithin(service.ProcessId(), 3s)) << machine.WrapperLog();
        SQLite::Exec(holder->get(), "rollback", nullptr, nullptr);
        EXPECT_EQ(service.Wait(), beforeTheStart ? 0 : 1);
        ASSERT_TRUE(recorded);
        EXPECT_EQ(ReadCommonState(holder->get()), recorded);
    }
}

// A root server that sends slowly enough never to trip the inactivity limit, or keeps silent: a
// stop still ends the service at once, nothing is recorded, and no line calls the stop a failure.
TEST(ServiceRun, AStopReachesARequestThatTheRootServerTricklesOrKeepsSilent) {
    struct Case {
        const char* what;
        std::string fault;
        std::string request;
    } cases[] = {
        {"the application's archive a byte a second",
         R"({"path":"/files/42/service-app.zelarchive","listener":"files","trickle":"body"})",
         "files GET /files/42/service-app.zelarchive"},
        {"the site list's head a header line a second",
         R"({"path":"/api/nerio-sites","listener":"rest","trickle":"head"})",
         "rest GET /api/nerio-sites"},
        {"no answer to the site list",
         R"({"path":"/api/nerio-sites","listener":"rest","stall":"headers"})",
         "rest GET /api/nerio-sites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceMachine machine;
        machine.RootServer().SetFaults(c.fault);
        testing_support::RunningProgram service(Host(), {"-d"});
        ASSERT_TRUE(machine.RootServer().WaitForRequest(c.request)) << machine.WrapperLog();
        std::this_thread::sleep_for(1500ms); // the response goes on arriving
        ASSERT_EQ(kill(service.ProcessId(), SIGINT), 0);
        const bool ended = testing_support::EndsWithin(service.ProcessId(), 3s);
        EXPECT_TRUE(ended) << machine.WrapperLog();
        if (ended)
            EXPECT_EQ(service.Wait(), 1);
        else
            service.Kill();
        SQLite::ConnectionHolder database =
            SQLite::Open(machine.Install(NerioCommonStateFileName).c_str());
        EXPECT_FALSE(ReadCommonState(database.get()));
        const std::string log = machine.WrapperLog();
        const std::size_t stop = log.find("Nerio received stop request");
        ASSERT_NE(stop, std::string::npos) << log;
        EXPECT_FALSE(Contains(log.substr(stop), "Failed") || Contains(log, "StopRequest")) << log;
    }
}

// The service's own executable, which sets up its signals in its main.
std::string NerioServiceProgram() {
    return testing_support::ProgramDirectory() + "/nerio-service";
}

// The line a signal that operators send to daemons leaves in the wrapper log.
std::string OperatorSignalLine(const std::string& name) {
    return " -- Received " + name + ": the service goes on running; " +
           (name == "SIGHUP" ? "it opens its log files anew for every batch of lines, so a "
                               "rotated log needs no signal"
                             : "the signal asks nothing of it") +
           "\r\n";
}

// SIGHUP (a log rotation's), SIGUSR1 and SIGUSR2 leave a console run and its application running,
// with one line each; the terminal's Ctrl-\ (SIGQUIT) stops it as Ctrl-C does, and so does Ctrl-C
// when the console takes no more output (`nerio-service -d | head -1`).
TEST(ServiceRun, OperatorSignalsLeaveAConsoleRunRunningAndAClosedConsoleHoldsUpNoStop) {
    struct Case {
        const char* what;
        int stop;
        bool outputClosed;
    } cases[] = {{"Ctrl-\\", SIGQUIT, false}, {"Ctrl-C, the console closed", SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceMachine machine;
        machine.SetSetting("NerioService", "Supervisor", "UpdateCheckSeconds", "1");
        testing_support::RunningProgram service(NerioServiceProgram(), {"-d"});
        ASSERT_TRUE(service.WaitForOutput("Debugging ZEL Nerio Service.\n"));
        if (c.outputClosed)
            service.CloseOutput();
        int application = 0;
        ASSERT_TRUE(Eventually([&] {
            return (application = ApplicationProcess(machine.ApplicationPort())) != 0;
        })) << machine.WrapperLog();

        for (int signal : {SIGHUP, SIGUSR1, SIGUSR2})
            ASSERT_EQ(kill(service.ProcessId(), signal), 0);
        ASSERT_TRUE(Eventually(
            [&] { return Contains(machine.WrapperLog(), OperatorSignalLine("SIGUSR2")); }, 10s))
            << machine.WrapperLog();
        std::string log = machine.WrapperLog();
        for (const char* name : {"SIGHUP", "SIGUSR1", "SIGUSR2"})
            EXPECT_EQ(Count(log, OperatorSignalLine(name)), 1u) << name << "\n" << log;
        EXPECT_FALSE(testing_support::HasEnded(service.ProcessId()));
        EXPECT_EQ(ApplicationProcess(machine.ApplicationPort()), application);

        ASSERT_EQ(kill(service.ProcessId(), c.stop), 0);
        EXPECT_EQ(service.Wait(), 1);
        EXPECT_FALSE(ProcessEntryExists(application));
        log = machine.WrapperLog();
        EXPECT_TRUE(
            InOrder(log, {OperatorSignalLine("SIGUSR2"), " -- Nerio received stop request\r\n",
                          " -- [Nerio] Stopping Nerio service app"}))
            << log;
        if (!c.outputClosed) {
            EXPECT_EQ(service.ReadAll(),
                      "Debugging ZEL Nerio Service.\nStopping ZEL Nerio Service.\n");
        }
    }
}

// A console run started without standard input and output (`nerio-service -d <&- >&-`) prints
// its lines nowhere, and they reach nothing of its own: after a console line (the wrapper log's
// path passed over) SIGHUP still leaves it and its application running, and Ctrl-C stops it.
TEST(ServiceRun, AConsoleRunWithoutInputAndOutputStillTakesOperatorSignals) {
    ServiceMachine machine;
    machine.SetSetting("NerioService", "Supervisor", "UpdateCheckSeconds", "1");
    machine.SetSetting("NerioService", "Logging", "LogPath", machine.Install("cert"));
    testing_support::RunningProgram service(NerioServiceProgram(), {"-d"}, {},
                                            testing_support::CapturedOutput::ErrorsAlone);
    int application = 0;
    ASSERT_TRUE(Eventually([&] {
        return (application = ApplicationProcess(machine.ApplicationPort())) != 0;
    })) << machine.WrapperLog();
    ASSERT_TRUE(Contains(machine.WrapperLog(), "[Nerio] The log path \"" + machine.Install("cert") +
                                                   "\" names a folder, not a file"))
        << machine.WrapperLog();

    ASSERT_EQ(kill(service.ProcessId(), SIGHUP), 0);
    ASSERT_TRUE(Eventually(
        [&] { return Contains(machine.WrapperLog(), OperatorSignalLine("SIGHUP")); }, 10s))
        << machine.WrapperLog();
    EXPECT_FALSE(testing_support::HasEnded(service.ProcessId()));
    EXPECT_EQ(ApplicationProcess(machine.ApplicationPort()), application);
    ASSERT_EQ(kill(service.ProcessId(), SIGINT), 0);
    EXPECT_EQ(service.Wait(), 1);
    EXPECT_EQ(service.ReadAll(), "");
    EXPECT_FALSE(ProcessEntryExists(application));
}

// A file-size limit (`ulimit -f`, here lowered while the service runs) that a new version
// outgrows fails its download as a full disk would: the failure is logged, and the running
// version goes on answering.
TEST(ServiceRun, AFileSizeLimitFailsADownloadAndTheRunningVersionGoesOn) {
    ServiceMachine machine;
    machine.SetSetting("NerioService", "Supervisor", "UpdateCheckSeconds", "1");
    testing_support::RunningProgram service(NerioServiceProgram(), {"-d"});
    int application = 0;
    ASSERT_TRUE(Eventually([&] {
        return (application = ApplicationProcess(machine.ApplicationPort())) != 0;
    })) << machine.WrapperLog();

    // The logs and the database fit; the runtime of the new version does not.
    const testing_support::FileSizeLimit limit(1 << 20, service.ProcessId());
    machine.PublishSite(2, "second");
    ASSERT_TRUE(Eventually([&] {
        return Contains(machine.WrapperLog(),
                        "[Nerio] NerioSiteDownloader error: File error \"class DiskFullError\"");
    })) << machine.WrapperLog();
    EXPECT_FALSE(testing_support::HasEnded(service.ProcessId()));
    EXPECT_EQ(ApplicationProcess(machine.ApplicationPort()), application);
    EXPECT_EQ(FileText(machine.Install("Nerio/service-app/MARK")), "first");

    ASSERT_EQ(kill(service.ProcessId(), SIGINT), 0);
    EXPECT_EQ(service.Wait(), 1);
    SQLite::ConnectionHolder database =
        SQLite::Open(machine.Install(NerioCommonStateFileName).c_str());
    ASSERT_TRUE(ReadCommonState(database.get()));
    EXPECT_EQ(ReadCommonState(database.get())->version, 1u);
    EXPECT_FALSE(std::filesystem::exists(machine.Install("Mirror/.staging")));
}

// What the service manager says of the installed service.
win32::SERVICE_STATUS_PROCESS ServiceStatus() {
    win32::SC_HANDLE manager =
        win32::OpenSCManagerW(nullptr, nullptr, win32::SC_MANAGER_ALL_ACCESS);
    win32::SC_HANDLE service = win32::OpenServiceW(manager, u"ZELNerio", win32::SERVICE_ALL_ACCESS);
    win32::SERVICE_STATUS_PROCESS status{};
    win32::DWORD needed = 0;
    EXPECT_TRUE(win32::QueryServiceStatusEx(service, win32::SC_STATUS_PROCESS_INFO,
                                            reinterpret_cast<win32::BYTE*>(&status), sizeof status,
                                            &needed));
    win32::CloseServiceHandle(service);
    win32::CloseServiceHandle(manager);
    return status;
}

// The process ids of the workers the demo application started ("workers":[...]).
std::vector<int> ApplicationWorkers(std::uint16_t port) {
    const std::optional<std::string> body = HttpGet(port, "/env");
    const std::string list = "\"workers\":[";
    const std::size_t at = body ? body->find(list) : std::string::npos;
    std::vector<int> workers;
    if (at == std::string::npos)
        return workers;
    std::istringstream ids(body->substr(at + list.size(), body->find(']', at) - at - list.size()));
    for (std::string id; std::getline(ids, id, ',');)
        workers.push_back(std::atoi(id.c_str()));
    return workers;
}

// A stop whose handling throws before it has set the stop: the failure is logged, and the
// service ends within moments all the same, in the console and under the service manager, its
// application with it and what the application started (two workers in its group, one in a
// session of its own).
TEST(ServiceRun, AStopWhoseHandlingThrowsStillEndsTheServiceAndItsApplication) {
    for (const bool console : {true, false}) {
        SCOPED_TRACE(console ? "console" : "service manager");
        ServiceMachine machine;
        AdoptedProcesses adopted;
        machine.SetSetting("NerioAppEnv", "DEMO", "WORKERS", "2");
        machine.SetSetting("NerioAppEnv", "DEMO", "DETACHED_WORKERS", "1");
        // An orphan shows where it came from through its job alone.
        const bool jobs = testing_support::ChildJobsAvailable();
        if (jobs)
            machine.SetSetting("NerioAppEnv", "DEMO", "ORPHAN_WORKERS", "1");
        // The crash report would go beside the host; the framework's tests look at it.
        testing_support::WriteRawValue(win32::HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Tavrin",
                                       u"WriteMiniDumps", win32::REG_DWORD, {0, 0, 0, 0});
        const testing_support::EnvironmentChanges faults = {{"ZEL_TEST_UPDATE_CHECK_MS", "100"},
                                                            {"ZEL_TEST_STOP_THROWS", "before"}};
        std::optional<testing_support::RunningProgram> run;
        int service = 0;
        if (console) {
            run.emplace(Host(), std::vector<std::string>{"-d"}, faults);
            service = run->ProcessId();
        } else {
            ASSERT_EQ(RunProgram(Host(), {"-i"}).exitCode, 1);
            ASSERT_EQ(RunProgram(Host(), {"-s"}, faults).exitCode, 1);
            service = static_cast<int>(ServiceStatus().dwProcessId);
            ASSERT_GT(service, 0);
        }
        int application = 0;
        std::vector<int> workers;
        ASSERT_TRUE(Eventually([&] {
            application = ApplicationProcess(machine.ApplicationPort());
            workers = ApplicationWorkers(machine.ApplicationPort());
            return application != 0 && workers.size() == (jobs ? 4u : 3u);
        })) << machine.WrapperLog();
        if (console) {
            ASSERT_EQ(kill(service, SIGINT), 0);
        } else {
            // The handler answers at once, failure or not.
            EXPECT_EQ(RunProgram(Host(), {"-e"}).exitCode, 1);
        }
        const bool ended = testing_support::EndsWithin(service, MyNTService::FailedStopGrace + 10s);
        EXPECT_TRUE(ended) << machine.WrapperLog();
        if (console && ended)
            EXPECT_EQ(run->Wait(), 0);
        else if (!ended)
            kill(service, SIGKILL);
        // Nothing of the application's group is left: the application, nor its workers.
        EXPECT_EQ(testing_support::GroupMembersAfter(application, 5s), std::vector<int>{})
            << machine.WrapperLog();
        for (int worker : workers)
            EXPECT_TRUE(testing_support::HasEnded(worker)) << worker;
        const std::string log = machine.WrapperLog();
        EXPECT_TRUE(
            InOrder(log, {" -- The service's stop handling failed: stop refused on purpose\r\n",
                          " -- The service did not end after its stop: the process ends\r\n"}))
            << log;
        if (!console) {
            EXPECT_EQ(RunProgram(Host(), {"-u"}).exitCode, 1);
        }
    }
}

// Remounts every cgroup v2 mount of this mount namespace read-only, so that no job can be made;
// false when one cannot be.
bool MakeControlGroupsReadOnly() {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        if (line.find(" - cgroup2 ") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string id, parent, device, top, folder;
        fields >> id >> parent >> device >> top >> folder;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0)
            return false;
    }
    return true;
}

// A console run in a pid namespace of its own, where an id can be handed out on purpose: its
// application crashed alone, so its group emptied, and a shell's job took the application's id
// as its group's, its first process ended (a pipeline whose first command ended). A stop whose
// handling throws then ends the run's children, and leaves that job alone. Run as the
// namespace's init: the first check that failed, 0 when none did, 77 when, without jobs, no
// read-only control group can be made, or the id was not handed out.
int ThrowingStopBesideAStrangersJob(bool jobs, std::uint16_t port) {
    if (!jobs && !MakeControlGroupsReadOnly())
        ::_exit(77);
    testing_support::RunningProgram run(
        Host(), {"-d"}, {{"ZEL_TEST_UPDATE_CHECK_MS", "100"}, {"ZEL_TEST_STOP_THROWS", "before"}});
    int application = 0;
    if (!Eventually([&] { return (application = ApplicationProcess(port)) != 0; }))
        ::_exit(3);
    ::kill(application, SIGKILL);
    // Reaped by the run, its id is free; the run starts it again only 5 s later.
    if (!Eventually([&] { return !ProcessEntryExists(application); }, 5s))
        ::_exit(4);
    std::ofstream("/proc/sys/kernel/ns_last_pid") << application - 1 << std::flush;
    int told[2];
    if (::pipe(told) != 0)
        ::_exit(5);
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setpgid(0, 0);
        const pid_t member = ::fork();
        if (member == 0) {
            ::pause();
            ::_exit(0);
        }
        [[maybe_unused]] const ssize_t written = ::write(told[1], &member, sizeof member);
        ::_exit(0);
    }
    pid_t member = 0;
    if (::read(told[0], &member, sizeof member) != sizeof member || member <= 0)
        ::_exit(6);
    ::waitpid(leader, nullptr, 0);
    if (leader != application || ::getpgid(member) != application) {
        ::kill(member, SIGKILL);
        ::_exit(77);
    }
    ::kill(run.ProcessId(), SIGINT);
    run.Wait();
    const bool left = !testing_support::HasEnded(member);
    ::kill(member, SIGKILL);
    ::_exit(left ? 0 : 10);
}

TEST(ServiceRun, AStopThatThrowsLeavesAStrangersJobInTheGroupOfTheCrashedApplicationsId) {
    const struct Case {
        const char* what;
        bool jobs;
    } cases[] = {{"in jobs", true}, {"without jobs", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.jobs && !testing_support::ChildJobsAvailable())
            continue;
        ServiceMachine machine;
        AdoptedProcesses adopted;
        const int failed = testing_support::RunInOwnPidNamespace(
            [&] { return ThrowingStopBesideAStrangersJob(c.jobs, machine.ApplicationPort()); });
        if (failed == testing_support::NoPidNamespace) {
            std::printf("no pid namespace to hand out the id in: the case is passed over\n");
            continue;
        }
        EXPECT_EQ(failed, 0) << machine.WrapperLog();
    }
}

// Under the service manager too, SIGHUP, SIGUSR1 and SIGUSR2 leave the service and its
// application running, with one line each. A service killed (SIGKILL, or any signal it does not
// take) reads as stopped, with 1067 since it could not report that it stopped: a stop has
// nothing to stop and says so, and a start starts it again; a removal passes over a service
// that is not running in silence.
TEST(ServiceRun, OperatorSignalsLeaveTheInstalledServiceRunningAndAKilledOneReadsAsStopped) {
    ServiceMachine machine;
    AdoptedProcesses adopted;
    const testing_support::EnvironmentChanges faster = {{"ZEL_TEST_UPDATE_CHECK_MS", "100"}};
    ASSERT_EQ(RunProgram(Host(), {"-i"}).exitCode, 1);
    ASSERT_EQ(RunProgram(Host(), {"-s"}, faster).exitCode, 1);
    const int service = static_cast<int>(ServiceStatus().dwProcessId);
    ASSERT_GT(service, 0);
    int application = 0;
    ASSERT_TRUE(Eventually([&] {
        return (application = ApplicationProcess(machine.ApplicationPort())) != 0;
    })) << machine.WrapperLog();

    for (int signal : {SIGHUP, SIGUSR1, SIGUSR2})
        ASSERT_EQ(kill(service, signal), 0);
    ASSERT_TRUE(Eventually(
        [&] { return Contains(machine.WrapperLog(), OperatorSignalLine("SIGUSR2")); }, 10s))
        << machine.WrapperLog();
    const std::string log = machine.WrapperLog();
    for (const char* name : {"SIGHUP", "SIGUSR1", "SIGUSR2"})
        EXPECT_EQ(Count(log, OperatorSignalLine(name)), 1u) << name << "\n" << log;
    EXPECT_EQ(ServiceStatus().dwCurrentState, win32::SERVICE_RUNNING);
    EXPECT_EQ(ServiceStatus().dwProcessId, static_cast<win32::DWORD>(service));
    EXPECT_EQ(ApplicationProcess(machine.ApplicationPort()), application);

    ASSERT_EQ(kill(service, SIGKILL), 0);
    ASSERT_TRUE(AdoptedProcesses::WaitForExit(service));
    const win32::SERVICE_STATUS_PROCESS killed = ServiceStatus();
    EXPECT_EQ(killed.dwCurrentState, win32::SERVICE_STOPPED);
    EXPECT_EQ(killed.dwWin32ExitCode, win32::ERROR_PROCESS_ABORTED);
    EXPECT_EQ(killed.dwProcessId, 0u);
    const testing_support::ProgramRun stop = RunProgram(Host(), {"-e"});
    EXPECT_EQ(stop.exitCode, 0);
    EXPECT_EQ(stop.output, "ZEL Nerio failed to stop: The service has not been started.\n");

    ASSERT_EQ(RunProgram(Host(), {"-s"}, faster).exitCode, 1);
    EXPECT_EQ(ServiceStatus().dwCurrentState, win32::SERVICE_RUNNING);
    EXPECT_EQ(RunProgram(Host(), {"-e"}).exitCode, 1);
    const testing_support::ProgramRun removal = RunProgram(Host(), {"-u"});
    EXPECT_EQ(removal.exitCode, 1);
    EXPECT_EQ(removal.output, "ZEL Nerio removed.\n");
}

// A common-state database whose layout is newer than this program's.
void WriteNewerDatabase(const std::string& path) {
    SQLite::ConnectionHolder database = SQLite::Open(path.c_str());
    EnsureCommonStateSchema(database.get());
    SQLite::Exec(database.get(), "update DBINFO set IVALUE = 2 where NAME = 'VERSION'", nullptr,
                 nullptr);
}

TEST(ServiceSetUp, EachFailureStopsTheServiceWithItsLineAndAServiceSpecificExitCode) {
    struct Case {
        const char* name;
        std::function<void(ServiceMachine&)> spoil;
        std::string line; // in the last line of the wrapper log
        bool database;    // whether the database is there afterwards
    } cases[] = {
        {"missing certificate",
         [](ServiceMachine& machine) {
             std::filesystem::remove(machine.Install("cert/auth_cert.crt"));
         },
         "auth_cert.crt", false},
        {"masthead signed below an untrusted root",
         [](ServiceMachine& machine) {
             MastheadChoice masthead = machine.Masthead();
             masthead.untrustedSigner = true;
             machine.WriteMasthead(masthead);
         },
         "class NoAuthorizedSignature", false},
        {"gather URL without a port",
         [](ServiceMachine& machine) {
             MastheadChoice masthead = machine.Masthead();
             masthead.gatherURL = "https://127.0.0.1/cgi-bin/gather";
             machine.WriteMasthead(masthead);
         },
         "URLInfo: Attempt to use missing Port.", false},
        {"database of a newer layout",
         [](ServiceMachine& machine) {
             WriteNewerDatabase(machine.Install(NerioCommonStateFileName));
         },
         "Requirement failure at NerioCommonState.cpp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceMachine machine;
        AdoptedProcesses adopted;
        c.spoil(machine);
        ASSERT_EQ(RunProgram(Host(), {"-i"}).exitCode, 1);
        RunProgram(Host(), {"-s"});
        win32::SERVICE_STATUS_PROCESS status{};
        ASSERT_TRUE(Eventually(
            [&] { return (status = ServiceStatus()).dwCurrentState == win32::SERVICE_STOPPED; },
            30s));
        EXPECT_EQ(status.dwWin32ExitCode, win32::ERROR_SERVICE_SPECIFIC_ERROR);
        EXPECT_EQ(status.dwServiceSpecificExitCode, NerioServiceSetupFailed);
        const std::string log = machine.WrapperLog();
        EXPECT_TRUE(Contains(LastLine(log), c.line)) << log;
        EXPECT_FALSE(Contains(log, "Nerio received stop request")) << log;
        EXPECT_EQ(std::filesystem::exists(machine.Install(NerioCommonStateFileName)), c.database);
    }
}

TEST(ServiceRun, AMastheadThatSwitchesFipsOnRestartsTheServiceInFipsMode) {
    if (!std::filesystem::exists(testing_support::ProgramDirectory() + "/openssl-fips.cnf"))
        GTEST_SKIP() << "no FIPS provider beside the crypto libraries";
    ServiceMachine machine;
    AdoptedProcesses adopted;
    // The watch reads the masthead every 2 seconds (the setting counts seconds).
    machine.SetSetting("NerioAppEnv", "Masthead", "MastheadPollingIntervalMinutes", "2");
    ASSERT_EQ(RunProgram(Host(), {"-i"}).exitCode, 1);
    ASSERT_EQ(RunProgram(Host(), {"-s"}).exitCode, 1);
    ASSERT_TRUE(Eventually([&] {
        return Contains(machine.WrapperLog(), "OpenSSL Initialized (Non-FIPS Mode)");
    })) << machine.WrapperLog();
    const win32::DWORD first = ServiceStatus().dwProcessId;
    AutoUString<UTF8> mode;
    ASSERT_TRUE(ReadConfigurationString(2, "Nerio", "Cryptography", "FipsMode", mode));
    EXPECT_EQ(mode.View(), "0");

    MastheadChoice masthead = machine.Masthead();
    masthead.fips = true;
    machine.WriteMasthead(masthead);
    ASSERT_TRUE(Eventually([&] {
        return Contains(machine.WrapperLog(), "OpenSSL Initialized (FIPS Mode)");
    })) << machine.WrapperLog();
    EXPECT_TRUE(InOrder(
        machine.WrapperLog(),
        {"OpenSSL Initialized (Non-FIPS Mode)", "[Nerio] FIPS mode has changed, restart required.",
         "[Nerio] Creating a new process to restart Nerio service.", "Nerio received stop request",
         "Nerio service version 9.5.12.68 starting", "OpenSSL Initialized (FIPS Mode)",
         "Using OpenSSL crypto library libZELcryptoFIPS64 - "}))
        << machine.WrapperLog();
    ASSERT_TRUE(ReadConfigurationString(2, "Nerio", "Cryptography", "FipsMode", mode));
    EXPECT_EQ(mode.View(), "1");
    const win32::SERVICE_STATUS_PROCESS status = ServiceStatus();
    EXPECT_EQ(status.dwCurrentState, win32::SERVICE_RUNNING);
    EXPECT_NE(status.dwProcessId, first);
    EXPECT_TRUE(AdoptedProcesses::WaitForExit(static_cast<int>(first)));
    EXPECT_EQ(RunProgram(Host(), {"-e"}).exitCode, 1);
}

// Arms the failure of the supervisor's first thread: the next thread start after the
// downloader's own, which follows the downloader's start line.
class SupervisorStartFailure : public LogWriter {
public:
    bool Accepts(TextRange category) const override { return category.View() == "debug"; }
    AutoUString<UTF8> Format(TextRange, TextRange message) override {
        if (message.View() == "[Nerio] Starting site downloader")
            win32::RunBeforeNextCall("_beginthreadex", [] {
                win32::FailNextCall("_beginthreadex", win32::ERROR_NOT_ENOUGH_MEMORY);
            });
        return {};
    }
    void Write(const LogTexts&) override {}
};

// A console run of the body in this process: 1 when it succeeded, 2 when it failed.
[[noreturn]] void RunInConsoleAndExit() {
    alarm(60); // a run that waited for a stop would hang here
    MyNTService service(u"ZELNerio", nullptr, RunNerioService, OnServiceStop);
    const char16_t* arguments[] = {u"nerio-service", u"-d"};
    std::exit(service.ProcessCommandLine(2, arguments) ? 1 : 2);
}

TEST(ServiceRunDeathTest, ASupervisorThatCannotStartStopsTheServiceAtOnce) {
    ServiceMachine machine;
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            SupervisorStartFailure failure;
            LogManager::Instance().AddWriter(failure);
            RunInConsoleAndExit();
        },
        testing::ExitedWithCode(2), "");
    const std::string log = machine.WrapperLog();
    EXPECT_TRUE(
        InOrder(log, {"Using OpenSSL crypto library", "class WindowsPlatform::ThreadError"}))
        << log;
    EXPECT_FALSE(Contains(log, "Nerio received stop request")) << log;
}

} // namespace
