#include "platform/SystemService.h"

#include "support/AdoptedProcesses.h"
#include "support/ProcessState.h"
#include "support/ProgramRun.h"
#include "support/RegistryValues.h"
#include "support/ServiceProcess.h"
#include "support/TemporaryDirectory.h"
#include "win32/ServiceManager.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using win32::HKEY_LOCAL_MACHINE;

constexpr std::u16string_view recordKey = u"SYSTEM\\CurrentControlSet\\Services\\ZELTestService";
constexpr std::u16string_view sourceKey =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ZELTestService";
constexpr std::u16string_view applicationLog =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

// The test service, whose switches take 20 ms between two looks at the status.
std::string TestService() {
    return ProgramDirectory() + "/test_service";
}

win32::DWORD ProcessOfService() {
    return testing_support::ProcessOfService(u"ZELTestService");
}

std::vector<std::string> InstalledEvents(const std::string& root) {
    std::ifstream log(root + "/eventlog/Application.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        if (line.find("Service installed") != std::string::npos)
            lines.push_back(line.substr(21));
    }
    return lines;
}

class ServiceSwitches : public ::testing::Test {
protected:
    TemporarySystemRoot root_;
    AdoptedProcesses adopted_;
};

TEST_F(ServiceSwitches, InstallStartStopAndRemoveWithTheirMessages) {
    const std::string startedText = R"(Starting up Test Service\.+\nTest Service started\.\n)";
    const std::string stoppedText = R"(Stopping Test Service\.+\nTest Service stopped\.\n)";
    const std::string missingText = "OpenService failed - The specified service does not exist "
                                    "as an installed service\\.\n";
    const std::string notStartedText =
        "Test Service failed to stop: The service has not been started\\.\n";
    struct Step {
        std::vector<std::string> arguments;
        std::string output; // a regular expression
        int exitCode;
        bool runningAfter;
    } steps[] = {
        {{"-s"}, missingText, 0, false},
        {{"-i", "-l", "nobody"},
         "CreateService failed - The account name is invalid or does not exist, or the password "
         "is invalid for the account name specified\\.\n",
         0,
         false},
        {{"-i"}, "Test Service installed\\.\n", 1, false},
        {{"-i"}, "CreateService failed - The specified service already exists\\.\n", 0, false},
        {{"-e"}, notStartedText, 0, false},
        {{"-s"}, startedText, 1, true},
        {{"-s"},
         "Starting up Test Service\\.\nTest Service failed to start: An instance of the service "
         "is already running\\.\n",
         0,
         true},
        {{"-e"}, stoppedText, 1, false},
        {{"-e"}, notStartedText, 0, false},
        {{"-s"}, startedText, 1, true},
        {{"-u"}, stoppedText + "Test Service removed\\.\n", 1, false},
        {{"-u"}, missingText, 0, false},
        {{"-e"}, missingText, 0, false},
    };
    for (const Step& step : steps) {
        std::string trace;
        for (const std::string& argument : step.arguments)
            trace += argument + " ";
        SCOPED_TRACE(trace);
        const win32::DWORD before = ProcessOfService();
        const ProgramRun run = RunProgram(TestService(), step.arguments);
        EXPECT_TRUE(std::regex_match(run.output, std::regex(step.output))) << run.output;
        EXPECT_EQ(run.exitCode, step.exitCode);
        const win32::DWORD after = ProcessOfService();
        EXPECT_EQ(after != 0, step.runningAfter);
        if (before && !step.runningAfter) {
            EXPECT_TRUE(AdoptedProcesses::WaitForExit(static_cast<int>(before)));
        }
        if (step.arguments == std::vector<std::string>{"-i"}) {
            // Installed once, registered once.
            EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
            EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, sourceKey));
            EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources"),
                      (RawValue{win32::REG_MULTI_SZ,
                                Utf16Data(std::u16string_view(u"ZELTestService\0", 15))}));
            EXPECT_EQ(InstalledEvents(root_.Path()),
                      std::vector<std::string>{
                          "Information ZELTestService 0x40000000 S-1-5-18 Service installed"});
        }
    }
    EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
    EXPECT_FALSE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, sourceKey));
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, applicationLog, u"Sources"),
              (RawValue{win32::REG_MULTI_SZ, Utf16Data(u"", true)}));
}

TEST_F(ServiceSwitches, WithoutRootEachSwitchSaysAccessIsDeniedAndChangesNothing) {
    ASSERT_EQ(RunProgram(TestService(), {"-i"}).exitCode, 1);
    ASSERT_EQ(RunProgram(TestService(), {"-s"}).exitCode, 1);
    const win32::DWORD running = ProcessOfService();
    ASSERT_NE(running, 0u);
    // The other user can read the records, as anyone may.
    std::filesystem::permissions(root_.Path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    for (const char* action : {"-e", "-u", "-s", "-i"}) {
        SCOPED_TRACE(action);
        const ProgramRun run = RunProgramAsNobody(TestService(), {action});
        EXPECT_EQ(run.output, "OpenSCManager failed - Access is denied.\n");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(ProcessOfService(), running);
        EXPECT_TRUE(RegistryKeyPresent(HKEY_LOCAL_MACHINE, recordKey));
    }
}

TEST_F(ServiceSwitches, ASignalEndsAConsoleRun) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        RunningProgram console(TestService(), {"-d"});
        ASSERT_TRUE(console.WaitForOutput("running\n"));
        ASSERT_EQ(kill(console.ProcessId(), signal), 0);
        EXPECT_EQ(console.ReadAll(), "Debugging Test Service.\nrunning\nStopping Test Service.\n");
        EXPECT_EQ(console.Wait(), 1);
    }
}

// A stop callback that throws, before or after it has stopped the run: the failure is reported
// (a crash report, an error event) and the service ends all the same, under the service manager
// and in the console; within the framework's grace when the run was not stopped, at once when it
// was.
TEST_F(ServiceSwitches, AStopWhoseHandlingThrowsIsReportedAndTheServiceStillEnds) {
    const std::string folder = root_ / "bin";
    std::filesystem::create_directory(folder);
    // Its crash reports go beside it, as a service's do.
    const std::string service = folder + "/test_service";
    std::filesystem::copy_file(TestService(), service);
    const auto dumps = [&] {
        std::vector<std::string> texts;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".dmp") {
                std::ifstream file(entry.path());
                texts.emplace_back(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
            }
        }
        return texts;
    };
    const auto errorEvents = [&] {
        std::ifstream log(root_ / "eventlog/Application.log");
        std::size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find("Error ZELTestService 0xC0000002 S-1-5-18 The service's stop "
                               "handling failed: stop refused on purpose") != std::string::npos;
        return count;
    };
    using Clock = std::chrono::steady_clock;
    const auto grace = MyNTService::FailedStopGrace;
    std::size_t failures = 0;
    for (const bool console : {false, true}) {
        for (const std::string when : {"before", "after"}) {
            SCOPED_TRACE((console ? "console, " : "service manager, ") + when);
            const EnvironmentChanges throws = {{"ZEL_TEST_STOP_THROWS", when}};
            Clock::time_point stopping;
            const auto bound = grace + std::chrono::seconds(10);
            bool ended = false;
            if (console) {
                RunningProgram run(service, {"-d"}, throws);
                ASSERT_TRUE(run.WaitForOutput("running\n"));
                stopping = Clock::now();
                ASSERT_EQ(kill(run.ProcessId(), SIGINT), 0);
                ended = EndsWithin(run.ProcessId(), bound);
                if (ended) {
                    // A run that was not stopped is ended as a failure.
                    EXPECT_EQ(run.Wait(), when == "before" ? 0 : 1);
                }
            } else {
                ASSERT_EQ(RunProgram(service, {"-i"}).exitCode, 1);
                ASSERT_EQ(RunProgram(service, {"-s"}, throws).exitCode, 1);
                const int process = static_cast<int>(ProcessOfService());
                ASSERT_NE(process, 0);
                win32::SC_HANDLE manager =
                    win32::OpenSCManagerW(nullptr, nullptr, win32::SC_MANAGER_ALL_ACCESS);
                win32::SC_HANDLE installed =
                    win32::OpenServiceW(manager, u"ZELTestService", win32::SERVICE_ALL_ACCESS);
                win32::SERVICE_STATUS status{};
                stopping = Clock::now();
                // The handler answers at once, failure or not.
                EXPECT_TRUE(win32::ControlService(installed, win32::SERVICE_CONTROL_STOP, &status));
                ended = AdoptedProcesses::WaitForExit(process, bound);
                if (!ended)
                    kill(process, SIGKILL);
                EXPECT_EQ(ProcessOfService(), 0u);
                win32::CloseServiceHandle(installed);
                win32::CloseServiceHandle(manager);
                ASSERT_EQ(RunProgram(service, {"-u"}).exitCode, 1);
            }
            EXPECT_TRUE(ended);
            const auto took = Clock::now() - stopping;
            if (when == "after") {
                EXPECT_LT(took, grace);
            } else {
                EXPECT_GE(took, grace);
                EXPECT_LT(took, grace + std::chrono::seconds(10));
            }
            ++failures;
            const std::vector<std::string> reports = dumps();
            EXPECT_EQ(reports.size(), failures);
            for (const std::string& report : reports)
                EXPECT_NE(report.find("Message: stop refused on purpose"), std::string::npos);
            EXPECT_EQ(errorEvents(), failures);
        }
    }
}

TEST_F(ServiceSwitches, RestartStopsTheServiceAndStartsItAgain) {
    ASSERT_EQ(RunProgram(TestService(), {"-i"}).exitCode, 1);
    EXPECT_FALSE(RestartSystemService(u"ZELTestService"));
    const auto running = [] {
        MyNTService service(
            u"ZELTestService", nullptr, [] {}, [] {});
        bool isRunning = false;
        EXPECT_TRUE(service.IsRunning(isRunning));
        return isRunning;
    };
    EXPECT_FALSE(running());
    ASSERT_EQ(RunProgram(TestService(), {"-s"}).exitCode, 1);
    EXPECT_TRUE(running());
    const win32::DWORD first = ProcessOfService();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(RestartSystemService(u"ZELTestService"));
    EXPECT_TRUE(AdoptedProcesses::WaitForExit(static_cast<int>(first)));
    const win32::DWORD second = ProcessOfService();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
}

} // namespace
