#include "platform/MyNTService.h"

#include "foundation/threads/ThreadLocalPtr.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
using namespace win32;
using namespace std::chrono_literals;

constexpr char16_t serviceName[] = u"ZELTestService";

// What the service saw of its own status at each step, through the service manager.
struct Seen {
    const char* step;
    SERVICE_STATUS status;
};

std::mutex seenLock;
std::vector<Seen> seen;
SC_HANDLE queried = nullptr;
std::promise<void> runSeen;
std::promise<void> stopCalled;
bool runThrows = false;
std::uint32_t runExitCode = 0; // set by the run callback, which then returns at once
bool runKeepsThreadData = false;
const char* runTells = nullptr; // told on the console by the run callback

// Data the run callback keeps for its thread, counted when freed.
std::atomic<int> threadDataFreed{0};
struct CountFreeing {
    static void Dispose(std::string* value) noexcept {
        if (value != nullptr)
            ++threadDataFreed;
        delete value;
    }
};
ThreadLocalPtr<std::string, CountFreeing> threadData;

void See(const char* step) {
    SERVICE_STATUS status{};
    QueryServiceStatus(queried, &status);
    std::lock_guard hold(seenLock);
    seen.push_back({step, status});
}

void RunCallback() {
    See("run");
    runSeen.set_value();
    if (runKeepsThreadData)
        threadData.Set(new std::string("kept by the service thread"));
    if (runTells)
        PrintLiveServiceConsoleLine(runTells);
    if (runThrows)
        throw std::runtime_error("run failed");
    if (runExitCode) {
        SetLiveServiceExitCode(runExitCode);
        return;
    }
    stopCalled.get_future().wait();
}

void StopCallback() {
    See("stop");
    stopCalled.set_value();
}

class SeeingService : public MyNTService {
public:
    SeeingService() : MyNTService(serviceName, u"Test Service", RunCallback, StopCallback) {}
    void Run(int argc, const char16_t* const* argv) override {
        See("before run");
        MyNTService::Run(argc, argv);
    }
};

// The service runs in this process, as the service manager starts it: the marker is set and
// the dispatcher runs on a thread of the test.
class UnderTheServiceManager : public ::testing::Test {
protected:
    UnderTheServiceManager() {
        seen.clear();
        runSeen = {};
        stopCalled = {};
        runThrows = false;
        runExitCode = 0;
        runKeepsThreadData = false;
        runTells = nullptr;
        // Dumps of the thrown exceptions would go beside the test program.
        WriteRawValue(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Tavrin", u"WriteMiniDumps",
                      REG_DWORD, {0, 0, 0, 0});
        manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        queried =
            CreateServiceW(manager_, serviceName, nullptr, SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           u"/bin/true", nullptr, nullptr, nullptr, nullptr, nullptr);
        setenv("ZEL_SERVICE_NAME", "ZELTestService", 1);
    }
    ~UnderTheServiceManager() override {
        unsetenv("ZEL_SERVICE_NAME");
        CloseServiceHandle(queried);
        CloseServiceHandle(manager_);
        ClearInjectedFailures();
    }

    // Under the service manager, or in the console with -d.
    std::future<bool> RunService(bool console = false) {
        return std::async(std::launch::async, [console] {
            SeeingService service;
            const char16_t* arguments[] = {u"service", u"-d"};
            return service.ProcessCommandLine(console ? 2 : 1, arguments);
        });
    }

    static DWORD State() {
        SERVICE_STATUS status{};
        QueryServiceStatus(queried, &status);
        return status.dwCurrentState;
    }

    TemporarySystemRoot root_;
    SC_HANDLE manager_ = nullptr;
};

void ExpectStatus(const SERVICE_STATUS& status, DWORD state, DWORD controls, DWORD checkPoint,
                  DWORD waitHint) {
    EXPECT_EQ(status.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(status.dwCurrentState, state);
    EXPECT_EQ(status.dwControlsAccepted, controls);
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    EXPECT_EQ(status.dwServiceSpecificExitCode, 0u);
    EXPECT_EQ(status.dwCheckPoint, checkPoint);
    EXPECT_EQ(status.dwWaitHint, waitHint);
}

TEST_F(UnderTheServiceManager, AStopReachesTheStopCallbackAndTheStatusFollows) {
    const auto stopByControl = [] {
        SERVICE_STATUS status{};
        EXPECT_TRUE(ControlService(queried, SERVICE_CONTROL_STOP, &status));
    };
    const auto stopBySignal = [] { EXPECT_EQ(kill(getpid(), SIGTERM), 0); };
    struct Case {
        const char* name;
        std::function<void()> stop;
    } cases[] = {{"stop control", stopByControl}, {"SIGTERM", stopBySignal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        runSeen = {};
        stopCalled = {};
        std::future<bool> result = RunService();
        ASSERT_EQ(runSeen.get_future().wait_for(10s), std::future_status::ready);
        c.stop();
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(result.get());

        ASSERT_EQ(seen.size(), 3u);
        EXPECT_STREQ(seen[0].step, "before run");
        ExpectStatus(seen[0].status, SERVICE_START_PENDING, 0, 1, 3000);
        EXPECT_STREQ(seen[1].step, "run");
        ExpectStatus(seen[1].status, SERVICE_RUNNING, 0x45, 0, 3000);
        EXPECT_STREQ(seen[2].step, "stop");
        ExpectStatus(seen[2].status, SERVICE_STOP_PENDING, 0x45, 2, 30000);
        SERVICE_STATUS final{};
        QueryServiceStatus(queried, &final);
        ExpectStatus(final, SERVICE_STOPPED, 0x45, 0, 3000);
        setenv("ZEL_SERVICE_NAME", "ZELTestService", 1);
    }
}

TEST_F(UnderTheServiceManager, TheHandlerAnswersInterrogationsAndRefusesUnknownControls) {
    std::future<bool> result = RunService();
    ASSERT_EQ(runSeen.get_future().wait_for(10s), std::future_status::ready);
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(queried, SERVICE_CONTROL_INTERROGATE, &status));
    ExpectStatus(status, SERVICE_RUNNING, 0x45, 0, 3000);
    EXPECT_FALSE(ControlService(queried, 200, &status));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_TRUE(ControlService(queried, SERVICE_CONTROL_STOP, &status));
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST_F(UnderTheServiceManager, AFailingRunCallbackStillEndsInStopped) {
    runThrows = true;
    std::future<bool> result = RunService();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(result.get());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(State(), SERVICE_STOPPED);
}

TEST_F(UnderTheServiceManager, TheServiceThreadFreesItsThreadDataBeforeItReportsTheStop) {
    // The service manager starts that thread, so no thread-exit hook of the program's own runs
    // for it unless the framework runs them.
    runKeepsThreadData = true;
    runExitCode = 7;
    const int freedBefore = threadDataFreed;
    std::future<bool> result = RunService();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(threadDataFreed, freedBefore + 1);
    EXPECT_EQ(State(), SERVICE_STOPPED);
}

TEST_F(UnderTheServiceManager, AServiceSpecificExitCodeIsReportedWithTheStop) {
    runExitCode = 7;
    std::future<bool> result = RunService();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(result.get());
    SERVICE_STATUS final{};
    QueryServiceStatus(queried, &final);
    EXPECT_EQ(final.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(final.dwWin32ExitCode, ERROR_SERVICE_SPECIFIC_ERROR);
    EXPECT_EQ(final.dwServiceSpecificExitCode, 7u);

    // The same run in the console fails the switch; without a code it succeeds.
    for (const std::uint32_t code : {7u, 0u}) {
        runExitCode = code;
        runSeen = {};
        stopCalled = {};
        std::future<bool> console = RunService(true);
        if (code == 0) {
            ASSERT_EQ(runSeen.get_future().wait_for(10s), std::future_status::ready);
            StopCallback();
        }
        ASSERT_EQ(console.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(console.get(), code == 0) << code;
    }
}

// What ends a run is told on the console of a console run; under the service manager nobody
// reads the console, and nothing is written there.
TEST_F(UnderTheServiceManager, OnlyAConsoleRunIsToldWhatEndsIt) {
    runExitCode = 7;
    runTells = "The service stopped: why";
    for (const bool console : {false, true}) {
        SCOPED_TRACE(console);
        runSeen = {};
        testing::internal::CaptureStdout();
        std::future<bool> result = RunService(console);
        const bool ended = result.wait_for(10s) == std::future_status::ready;
        const std::string told = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        result.get();
        EXPECT_EQ(told, console ? "Debugging Test Service.\nThe service stopped: why\n" : "");
    }
}

TEST_F(UnderTheServiceManager, AStatusThatCannotBeReportedSkipsTheRun) {
    FailNextCall("SetServiceStatus", ERROR_INVALID_HANDLE);
    std::future<bool> result = RunService();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(State(), SERVICE_STOPPED);
    std::ifstream log(root_ / "eventlog/Application.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_EQ(line.substr(20),
              " Error ZELTestService 0xC0000002 S-1-5-18 SetServiceStatus() failed");
}

} // namespace
