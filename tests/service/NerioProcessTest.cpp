#include "service/NerioProcess.h"

#include "service/SupervisorTesting.h"
#include "support/HeldExit.h"
#include "support/ProcessState.h"
#include "support/RecordedLog.h"
#include "support/TemporaryDirectory.h"
#include "support/TiedChild.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service_tests;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr Duration kShortRespawn = 100'000; // 100 ms

// The test thread runs the loop: a ticking timer wakes it to look at the log between events.
class LoopRunner {
public:
    LoopRunner() {
        tick_ = UV::NewTimer(loop_.get(), nullptr);
        uv_timer_start(
            tick_.get(), [](uv_timer_t*) {}, 10, 10);
    }
    ~LoopRunner() {
        tick_.reset();
        uv_run(loop_.get(), UV_RUN_DEFAULT); // whatever is still closing, and children to reap
    }

    uv_loop_t* Loop() const { return loop_.get(); }

    // Runs the loop until the lines satisfy `done`; false when `timeout` passed first.
    bool RunUntil(testing_support::RecordedLog& log,
                  const std::function<bool(const LogLines&)>& done,
                  std::chrono::milliseconds timeout = 30s) {
        const auto deadline = Clock::now() + timeout;
        while (!done(log.Lines())) {
            if (Clock::now() > deadline)
                return false;
            uv_run(loop_.get(), UV_RUN_ONCE);
        }
        return true;
    }

    // Runs the loop until nothing but the ticking timer keeps it alive.
    void RunUntilIdle() {
        tick_.reset();
        uv_run(loop_.get(), UV_RUN_DEFAULT);
        tick_ = UV::NewTimer(loop_.get(), nullptr);
        uv_timer_start(
            tick_.get(), [](uv_timer_t*) {}, 10, 10);
    }

private:
    UV::LoopPtr loop_ = UV::NewLoop();
    UV::TimerPtr tick_;
};

std::unique_ptr<NerioProcess> StartShell(LoopRunner& runner, const std::string& script,
                                         std::vector<std::string> environment,
                                         Duration respawnDelay = kShortRespawn) {
    return std::make_unique<NerioProcess>(
        runner.Loop(), FileLocation("/bin/sh"), std::vector<std::string>{"/bin/sh", "-c", script},
        FileLocation("/tmp"), std::move(environment), respawnDelay);
}

auto LinesAtLeast(std::string_view line, std::size_t count) {
    return [line = std::string(line), count](const LogLines& lines) {
        return CountLines(lines, line) >= count;
    };
}

class NerioProcessTest : public testing::Test {
protected:
    testing_support::RecordedLog log{{"critical", "debug", ServiceAppLogCategory}};
    LoopRunner runner;
};

TEST_F(NerioProcessTest, AChildThatExitsIsStartedAgainAfterFiveSecondsWithTheSameEnvironment) {
    auto child =
        StartShell(runner, "echo \"run with $GREETING\"; env | sort; exit 1",
                   {"GREETING=hello there", "SECOND=2"}, NerioProcess::DefaultRespawnDelay);
    ASSERT_TRUE(runner.RunUntil(
        log, LinesAtLeast("critical: [Nerio] process exited with code 1 signal 0", 1)));
    const auto exited = Clock::now();
    ASSERT_TRUE(runner.RunUntil(log, LinesAtLeast("critical: [Nerio] process started", 2), 10s));
    const auto restarted = Clock::now();
    EXPECT_GE(restarted - exited, 4s);
    EXPECT_LE(restarted - exited, 6s);

    ASSERT_TRUE(runner.RunUntil(
        log, LinesAtLeast("critical: [Nerio] process exited with code 1 signal 0", 2)));
    child.reset();
    runner.RunUntilIdle();
    const std::string output = ApplicationOutput(log.Lines());
    const std::size_t half = output.size() / 2;
    EXPECT_EQ(output.substr(0, half), output.substr(half));
    EXPECT_NE(output.find("run with hello there\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nSECOND=2\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("PATH="), std::string::npos) << output; // nothing else is passed on
}

TEST_F(NerioProcessTest, AMissingProgramIsRetriedEveryPeriodWithoutEnd) {
    const std::size_t jobsBefore = testing_support::JobsOfThisProcess().size();
    const auto started = Clock::now();
    NerioProcess child(runner.Loop(), FileLocation("/nonexistent/node.exe"), {"node.exe", "."},
                       FileLocation("/tmp"), {}, kShortRespawn);
    const std::string failure =
        "critical: [Nerio] failed to start process: no such file or directory";
    ASSERT_TRUE(runner.RunUntil(log, LinesAtLeast(failure, 5)));
    EXPECT_GE(Clock::now() - started, 400ms); // four periods between five attempts
    const LogLines lines = log.Lines();
    EXPECT_EQ(CountLines(lines, "critical: [Nerio] process started"), 0u);
    // Each attempt forks a child that fails its exec in a job of its own, and removes its
    // thread's earlier ones once they are empty: the attempts leave the last one's job at most.
    // A failed child may still be ending when the next attempt looks, so the count is looked at
    // again over further attempts; kept jobs would only grow.
    const auto deadline = Clock::now() + 10s;
    bool kept = true;
    while ((kept = testing_support::JobsOfThisProcess().size() > jobsBefore + 1) &&
           Clock::now() < deadline)
        uv_run(runner.Loop(), UV_RUN_ONCE);
    EXPECT_FALSE(kept);
}

TEST_F(NerioProcessTest, OutputReachesTheLogByteForByteHoweverItIsSplitOrJoined) {
    testing_support::TemporaryDirectory folder;
    const std::string written = folder / "written.bin";
    auto child = std::make_unique<NerioProcess>(
        runner.Loop(), FileLocation(NodeProgram()),
        std::vector<std::string>{"node", ServiceFixturePath("scattered-output.js"), written},
        FileLocation("/tmp"), std::vector<std::string>{}, kShortRespawn);
    ASSERT_TRUE(runner.RunUntil(
        log, LinesAtLeast("critical: [Nerio] process exited with code 0 signal 0", 1)));
    child.reset();
    runner.RunUntilIdle();

    std::ifstream file(written, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GT(expected.size(), 1u << 20);
    const LogLines lines = log.Lines();
    EXPECT_TRUE(ApplicationOutput(lines) == expected);
    // A write of a megabyte cannot arrive as one record.
    EXPECT_GT(CountLinesStartingWith(lines, "service-app: "), 16u);
}

TEST_F(NerioProcessTest, OutputAndErrorFloodingAtOnceEachArriveWhole) {
    // Both pipes are read into one buffer: every record holds the bytes of one pipe only, and
    // none is lost or overwritten by the other pipe's next read.
    constexpr std::size_t kEach = 3'000'000;
    const std::string count = std::to_string(kEach);
    auto child = StartShell(runner,
                            "head -c " + count + " /dev/zero | tr '\\0' o & head -c " + count +
                                " /dev/zero | tr '\\0' e >&2; wait",
                            {"PATH=/usr/bin:/bin"}, InfiniteDuration / 2);
    ASSERT_TRUE(runner.RunUntil(
        log, LinesAtLeast("critical: [Nerio] process exited with code 0 signal 0", 1)));
    child.reset();
    runner.RunUntilIdle();

    constexpr std::string_view prefix = "service-app: ";
    std::size_t output = 0;
    std::size_t error = 0;
    for (const std::string& line : log.Lines()) {
        if (!line.starts_with(prefix))
            continue;
        const std::string_view record = std::string_view(line).substr(prefix.size());
        ASSERT_FALSE(record.empty());
        const char unit = record.front();
        ASSERT_TRUE(unit == 'o' || unit == 'e') << record.substr(0, 40);
        ASSERT_EQ(record.find_first_not_of(unit), std::string_view::npos) << "a mixed record";
        (unit == 'o' ? output : error) += record.size();
    }
    EXPECT_EQ(output, kEach);
    EXPECT_EQ(error, kEach);
}

// The id a child announced as "pid <id>" in its output after `earlier` announcements, once it
// has; 0 when it did not in time.
int AnnouncedProcessId(LoopRunner& runner, testing_support::RecordedLog& log,
                       std::size_t earlier = 0) {
    static const std::regex announcement("pid ([0-9]+)\n");
    int processId = 0;
    runner.RunUntil(log, [&](const LogLines& lines) {
        const std::string output = ApplicationOutput(lines);
        auto match = std::sregex_iterator(output.begin(), output.end(), announcement);
        for (std::size_t skipped = 0; match != std::sregex_iterator() && skipped < earlier;
             ++skipped)
            ++match;
        if (match == std::sregex_iterator())
            return false;
        processId = std::stoi((*match)[1].str());
        return true;
    });
    return processId;
}

TEST_F(NerioProcessTest, DestroyingTheObjectKillsTheChildAndReapsIt) {
    auto child = StartShell(runner, "echo \"pid $$\"; exec sleep 60", {});
    const int processId = AnnouncedProcessId(runner, log);
    ASSERT_NE(processId, 0);
    child.reset();
    runner.RunUntilIdle(); // returns once the child's exit has been seen
    EXPECT_FALSE(ProcessEntryExists(processId));
    const LogLines lines = log.Lines();
    EXPECT_EQ(CountLinesStartingWith(lines, "critical: [Nerio] process exited"), 0u);
    EXPECT_EQ(CountLines(lines, "critical: [Nerio] process started"), 1u);
}

// A worker the application left running when it ended would hold what the next start needs
// (its port): it ends with the application, before the restart.
TEST_F(NerioProcessTest, WhatAnEndedChildStartedEndsWithIt) {
    auto child = StartShell(runner, "sleep 60 & echo \"pid $!\"; exit 3", {"PATH=/usr/bin:/bin"},
                            InfiniteDuration / 2);
    const int worker = AnnouncedProcessId(runner, log);
    ASSERT_NE(worker, 0);
    ASSERT_TRUE(runner.RunUntil(
        log, LinesAtLeast("critical: [Nerio] process exited with code 3 signal 0", 1)));
    const bool ended = testing_support::EndsWithin(worker, 5s);
    if (!ended)
        ::kill(worker, SIGKILL);
    EXPECT_TRUE(ended);
    child.reset();
    runner.RunUntilIdle();
}

// A killed child is not done until it has ended: until then it holds its port and its files,
// which the next start (a redeployment's) needs. Destroying the object waits for that end, up to
// the exit wait.
TEST_F(NerioProcessTest, DestroyingTheObjectWaitsForTheKilledChildToEndUpToTheExitWait) {
    const struct Case {
        const char* what;
        Duration exitWait;
        std::chrono::milliseconds heldFor; // how long the child takes to end once killed
        bool ended;                        // when the destruction is over
    } cases[] = {
        {"an end within the wait", 5 * MicrosecondsPerSecond, 300ms, true},
        {"an end that takes longer", 200'000, 1s, false},
    };
    std::size_t announced = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto child = std::make_unique<NerioProcess>(
            runner.Loop(), FileLocation("/bin/sh"),
            std::vector<std::string>{"/bin/sh", "-c", "echo \"pid $$\"; exec sleep 60"},
            FileLocation("/tmp"), std::vector<std::string>{}, kShortRespawn, c.exitWait);
        const int processId = AnnouncedProcessId(runner, log, announced++);
        ASSERT_NE(processId, 0);
        testing_support::HeldExit hold(processId);
        if (!hold.Permitted())
            GTEST_SKIP() << "processes cannot be traced here";
        std::thread releaser([&] {
            if (hold.WaitUntilHeld())
                std::this_thread::sleep_for(c.heldFor);
            hold.Release();
        });
        const auto destroying = Clock::now();
        child.reset();
        const auto destroyed = Clock::now();
        const char state = testing_support::ProcessState(processId);
        releaser.join();
        runner.RunUntilIdle();
        // Ended, it waits as a zombie until the loop sees its exit; held, it is stopped.
        EXPECT_EQ(state, c.ended ? 'Z' : 't');
        EXPECT_GE(destroyed - destroying, c.ended ? c.heldFor : 200ms);
        EXPECT_LT(destroyed - destroying, c.ended ? 5s : 2s);
        EXPECT_FALSE(ProcessEntryExists(processId));
    }
}

} // namespace
