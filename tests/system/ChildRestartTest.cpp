// The application ending on its own, however it ends, is started again 5 s later, every time.
#include "system/NerioMachine.h"
#include "system/ProcessTable.h"

#include <csignal>
#include <gtest/gtest.h>

namespace system_tests {
namespace {

// The service's running application other than `previous`, once there is one.
std::optional<ProcessEntry> NextApplication(int service, int previous) {
    std::optional<ProcessEntry> next;
    WaitUntil(
        [&] {
            for (const ProcessEntry& child : ChildrenOf(service)) {
                if (child.id != previous && child.state != 'Z')
                    next = child;
            }
            return next.has_value();
        },
        15s, 10ms);
    return next;
}

TEST(ChildRestartTest, AnEndedApplicationStartsAgainFiveSecondsLaterEveryTime) {
    NerioMachine machine;
    machine.Install();
    machine.Start();
    const int service = machine.ServiceProcess();
    int application = machine.WaitForApplication(1).processId;

    struct Ending {
        const char* how;
        // Ends the application; its exit status and signal as the log line shows them.
        std::function<void(int)> end;
        const char* exitLine;
    } endings[] = {
        {"killed", [](int process) { ::kill(process, SIGKILL); },
         "[Nerio] process exited with code 0 signal 9\r\n"},
        {"failing", [&](int) { machine.AskApplication("/exit?code=3"); },
         "[Nerio] process exited with code 3 signal 0\r\n"},
        {"done", [&](int) { machine.AskApplication("/exit?code=0"); },
         "[Nerio] process exited with code 0 signal 0\r\n"},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.how);
        const std::chrono::milliseconds ended = TimeSinceBoot();
        ending.end(application);
        const std::optional<ProcessEntry> next = NextApplication(service, application);
        ASSERT_TRUE(next);
        const std::chrono::milliseconds delay = next->startTime - ended;
        EXPECT_GE(delay, 4s);
        EXPECT_LE(delay, 6s);
        EXPECT_TRUE(machine.WaitForWrapperLog(ending.exitLine));
        // The new application is the same deployment, with the same configuration.
        const ApplicationAnswer answer = machine.WaitForApplication(1);
        EXPECT_EQ(answer.processId, next->id);
        application = answer.processId;
    }
    EXPECT_TRUE(machine.WaitForWrapperLog("[Nerio] process started\r\n", 30s, 4));
    EXPECT_EQ(machine.ServiceProcess(), service);
}

} // namespace
} // namespace system_tests
