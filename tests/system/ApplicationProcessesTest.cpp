// What the application starts ends with the service, also a worker that moved to a session of
// its own and one that a daemon's double fork left an orphan: at the stop of the installed
// service, also what an application that ended on its own left running (with that exit
// already), at the next start of an installed service that was killed, at the stop of a console
// run, and when a console run is killed, which its application does not outlive.
#include "support/AdoptedProcesses.h"
#include "support/ProcessState.h"
#include "support/ProgramRun.h"
#include "support/TiedChild.h"
#include "system/NerioMachine.h"

#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace system_tests {
namespace {

using testing_support::AdoptedProcesses;
using testing_support::EndsWithin;

// The process ids of the workers the demo application started ("workers":[...]).
std::vector<int> Workers(const ApplicationAnswer& answer) {
    std::vector<int> workers;
    std::smatch list;
    if (!std::regex_search(answer.body, list, std::regex(R"re("workers":\[([0-9,]*)\])re")))
        return workers;
    std::istringstream ids(list[1].str());
    for (std::string id; std::getline(ids, id, ',');)
        workers.push_back(std::stoi(id));
    return workers;
}

// Has the demo application start workers: in its group, in a session of its own, and, where the
// service's children get jobs (which alone show where an orphan came from), an orphan in a
// session of its own; how many.
std::size_t StartWorkers(NerioMachine& machine) {
    machine.SetSetting("NerioAppEnv", "DEMO", "WORKERS", "2");
    machine.SetSetting("NerioAppEnv", "DEMO", "DETACHED_WORKERS", "1");
    if (!testing_support::ChildJobsAvailable())
        return 3;
    machine.SetSetting("NerioAppEnv", "DEMO", "ORPHAN_WORKERS", "1");
    return 4;
}

// Ends within a bounded time; ended, this test process (the adopter of what loses its parent)
// takes its exit, so that the machine finds nothing left behind.
bool EndsAndIsReaped(int processId) {
    return EndsWithin(processId, 5s) && AdoptedProcesses::WaitForExit(processId, 1s);
}

// What counts as left behind is what still runs: a child that has ended and waits to be reaped
// (this process adopts what a service leaves, and reaps it only when it gets to it) is not, so
// that the check holds however the reaping and the look fall.
TEST(ApplicationProcessesTest, AnEndedChildIsNotLeftBehindWhileItWaitsToBeReaped) {
    NerioMachine machine;
    testing_support::RunningProgram running("/bin/sleep", {"30"});
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_TRUE(EndsWithin(ended, 5s));
    EXPECT_EQ(testing_support::ProcessState(ended), 'Z');
    EXPECT_EQ(machine.LeftoverProcesses(), std::vector<int>{running.ProcessId()});
    EXPECT_TRUE(AdoptedProcesses::WaitForExit(ended));
    running.Kill();
}

TEST(ApplicationProcessesTest, TheInstalledServicesStopEndsWhatTheApplicationStarted) {
    NerioMachine machine;
    const std::size_t workerCount = StartWorkers(machine);
    machine.Install();
    const struct Case {
        const char* what;
        bool applicationEnds; // before the stop, leaving its workers
    } cases[] = {
        {"the application running", false},
        {"the application ended on its own", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine.Start();
        const ApplicationAnswer answer = machine.WaitForApplication(1);
        const std::vector<int> workers = Workers(answer);
        ASSERT_EQ(workers.size(), workerCount) << answer.body;
        if (c.applicationEnds) {
            machine.AskApplication("/exit?code=1");
            ASSERT_TRUE(EndsWithin(answer.processId, 5s));
            // What it left ends with its exit, not only with the stop.
            for (int worker : workers)
                EXPECT_TRUE(EndsAndIsReaped(worker)) << worker;
        }
        machine.Stop();
        for (int worker : workers)
            EXPECT_TRUE(EndsAndIsReaped(worker)) << worker;
    }
}

// Killed, the installed service could not end what its application started; the application
// dies with it, and its workers end at the next start, before the new application takes the
// port.
TEST(ApplicationProcessesTest, AKilledInstalledServicesApplicationWorkersEndAtItsNextStart) {
    NerioMachine machine;
    const std::size_t workerCount = StartWorkers(machine);
    machine.Install();
    machine.Start();
    const ApplicationAnswer answer = machine.WaitForApplication(1);
    const std::vector<int> workers = Workers(answer);
    ASSERT_EQ(workers.size(), workerCount) << answer.body;
    machine.KillService();
    EXPECT_TRUE(EndsWithin(answer.processId, 5s));
    for (int worker : workers)
        EXPECT_FALSE(testing_support::HasEnded(worker)) << worker;

    machine.Start();
    for (int worker : workers)
        EXPECT_TRUE(EndsAndIsReaped(worker)) << worker;
    EXPECT_NE(machine.WaitForApplication(1).processId, answer.processId);
}

TEST(ApplicationProcessesTest, AConsoleRunsApplicationEndsWhenTheRunIsKilledOrStopped) {
    NerioMachine machine;
    int killedApplication = 0;
    {
        testing_support::RunningProgram console(machine.Executable(), {"-d"});
        killedApplication = machine.WaitForApplication(1).processId;
        console.Kill();
        EXPECT_TRUE(EndsAndIsReaped(killedApplication));
    }

    // The next run's application gets the port, and its stop ends what it started.
    const std::size_t workerCount = StartWorkers(machine);
    testing_support::RunningProgram console(machine.Executable(), {"-d"});
    std::optional<ApplicationAnswer> answer;
    ASSERT_TRUE(WaitUntil(
        [&] {
            answer = machine.AskApplication();
            return answer && answer->processId != killedApplication && !Workers(*answer).empty();
        },
        30s))
        << machine.WrapperLog();
    const std::vector<int> workers = Workers(*answer);
    ASSERT_EQ(workers.size(), workerCount) << answer->body;
    ASSERT_EQ(::kill(console.ProcessId(), SIGINT), 0);
    EXPECT_EQ(console.Wait(), 1);
    for (int worker : workers)
        EXPECT_TRUE(EndsAndIsReaped(worker)) << worker;
    EXPECT_TRUE(EndsAndIsReaped(answer->processId));
}

} // namespace
} // namespace system_tests
