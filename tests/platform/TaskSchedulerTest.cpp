#include "platform/TaskScheduler.h"

#include "foundation/logging/LogManager.h"
#include "foundation/logging/LoggingScope.h"
#include "foundation/threads/ThreadLabel.h"
#include "platform/ConfigurationString.h"
#include "support/RecordingLogWriter.h"
#include "support/TemporaryDirectory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr Duration millisecond = 1000;

// Microseconds of the wall clock, finer than SystemTimeNow's whole seconds.
Duration PreciseNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Duration fakeNow = 0;
Duration FakeNow() {
    return fakeNow;
}

void SetInterval(const char* variable, const char* count) {
    ConfigurationString(2, "Nerio", "Tasks", variable, "").Write(count);
}

// Records when a task ran and lets the test wait for a number of runs.
class RunLog {
public:
    void Record() {
        std::lock_guard guard(lock_);
        runs_.push_back(Clock::now());
        changed_.notify_all();
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return runs_.size() >= count; });
    }
    std::vector<Clock::time_point> Runs() {
        std::lock_guard guard(lock_);
        return runs_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> runs_;
};

TEST(PeriodicTask, DueTimeComesFromTheSettingOrTheDefault) {
    testing_support::TemporarySystemRoot root;
    PeriodicTask task{"Nerio", "Tasks", "FipsWatch", 1'000'000, 600'000'000, "", {}, 0};
    task.ComputeNextDue(5'000'000);
    EXPECT_EQ(task.nextDue, 605'000'000);
    SetInterval("FipsWatch", "60");
    task.ComputeNextDue(5'000'000);
    EXPECT_EQ(task.nextDue, 65'000'000);
    SetInterval("FipsWatch", "4294967295");
    task.ComputeNextDue(0);
    EXPECT_EQ(task.nextDue, 4294967295LL * 1'000'000);
    SetInterval("FipsWatch", "-5");
    task.ComputeNextDue(0);
    EXPECT_EQ(task.nextDue, 600'000'000);
    // 0 would run the task back to back on the worker: the default stays.
    SetInterval("FipsWatch", "0");
    task.ComputeNextDue(0);
    EXPECT_EQ(task.nextDue, 600'000'000);
    task.unit = 0;
    task.ComputeNextDue(7);
    EXPECT_EQ(task.nextDue, 7);
    // An hour's unit times the largest setting lies beyond the clock: never due.
    task.unit = 3600'000'000;
    SetInterval("FipsWatch", "4294967295");
    task.ComputeNextDue(1'765'000'000'000'000);
    EXPECT_EQ(task.nextDue, std::numeric_limits<Duration>::max());
}

TEST(TaskScheduler, ChangedIntervalTakesEffectAfterTheNextRun) {
    testing_support::TemporarySystemRoot root;
    SetInterval("Interval", "30");
    RunLog log;
    Clock::time_point started;
    {
        TaskScheduler scheduler(PreciseNow);
        scheduler.NewPeriodicTask("Nerio", "Tasks", "Interval")
            .SetUnit(millisecond)
            .SetDefaultPeriod(10'000 * millisecond)
            .Schedule([&] { log.Record(); });
        started = Clock::now();
        // Changed after the first due time was set: the first wait keeps the old interval.
        SetInterval("Interval", "400");
        scheduler.Start();
        ASSERT_TRUE(log.WaitFor(2));
    }
    auto runs = log.Runs();
    EXPECT_GE(runs[0] - started, 25ms);
    EXPECT_LT(runs[0] - started, 350ms) << "the first run waited for the new interval";
    EXPECT_GE(runs[1] - runs[0], 395ms);
}

TEST(TaskScheduler, DestroyedWhileWaitingEndsAtOnceWithoutRunning) {
    testing_support::TemporarySystemRoot root;
    std::atomic<int> runs = 0;
    auto started = Clock::now();
    {
        TaskScheduler scheduler(PreciseNow);
        scheduler.NewPeriodicTask("Nerio", "Tasks", "Hourly")
            .SetUnit(1'000'000)
            .SetDefaultPeriod(3600'000'000)
            .Schedule([&] { ++runs; });
        scheduler.Start();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_EQ(runs, 0);
}

TEST(TaskScheduler, DestroyedWhileRunningWaitsForTheRun) {
    testing_support::TemporarySystemRoot root;
    SetInterval("Slow", "0");
    RunLog entered;
    std::atomic<bool> finished = false;
    std::string threadLabel;
    {
        TaskScheduler scheduler(PreciseNow);
        scheduler.NewPeriodicTask("Nerio", "Tasks", "Slow").SetUnit(millisecond).Schedule([&] {
            threadLabel = std::string(CurrentThreadLabel().View());
            entered.Record();
            std::this_thread::sleep_for(100ms);
            finished = true;
        });
        scheduler.Start();
        ASSERT_TRUE(entered.WaitFor(1));
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(threadLabel.starts_with("PeriodicTasks (")) << threadLabel;
}

TEST(TaskScheduler, FailingTasksAreLoggedAndRunAgain) {
    testing_support::TemporarySystemRoot root;
    LoggingScope logging;
    testing_support::RecordingLogWriter writer({"critical"});
    LogManager::Instance().AddWriter(writer);
    SetInterval("Failing", "0");
    SetInterval("Empty", "0");
    RunLog log;
    {
        TaskScheduler scheduler(PreciseNow);
        scheduler.NewPeriodicTask("Nerio", "Tasks", "Failing")
            .SetUnit(millisecond)
            .SetName("fips watch")
            .Schedule([&] {
                log.Record();
                throw std::runtime_error("masthead unreadable");
            });
        scheduler.NewPeriodicTask("Nerio", "Tasks", "Empty")
            .SetUnit(millisecond)
            .SetName("empty")
            .Schedule(nullptr);
        scheduler.Start();
        ASSERT_TRUE(log.WaitFor(3));
    }
    LogManager::Instance().RemoveWriter(writer);
    auto texts = writer.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "critical: Error running task fips watch: masthead unreadable"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "critical: Error running task empty: call to empty boost::function"),
              texts.end());
}

// The wall clock stepped after scheduling: forward past the due time, an hourly task runs at
// once and only once (its next run counts from then, missed periods are not made up); back, it
// waits the longer time.
TEST(TaskScheduler, ClockStepsMoveTheNextRun) {
    testing_support::TemporarySystemRoot root;
    constexpr Duration hour = 3600'000'000;
    struct Case {
        Duration step;
        std::size_t runs;
    } cases[] = {{2 * hour + 1, 1}, {-hour, 0}};
    for (const auto& c : cases) {
        fakeNow = 1'000'000'000'000;
        RunLog log;
        {
            TaskScheduler scheduler(FakeNow);
            scheduler.NewPeriodicTask("Nerio", "Tasks", "Hourly")
                .SetUnit(1'000'000)
                .SetDefaultPeriod(hour)
                .Schedule([&] { log.Record(); });
            fakeNow += c.step;
            scheduler.Start();
            // The runs expected, then time for one too many.
            EXPECT_TRUE(log.WaitFor(c.runs)) << c.step;
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(log.Runs().size(), c.runs) << c.step;
    }
}

TEST(TaskScheduler, EarliestTaskRunsFirstAndNothingStartsWithoutTasks) {
    testing_support::TemporarySystemRoot root;
    fakeNow = 1'000'000'000;
    std::mutex lock;
    std::vector<std::string> order;
    {
        // With a clock that stands still, due times are exact: 20 ms and 10 ms from now.
        TaskScheduler scheduler(FakeNow);
        scheduler.NewPeriodicTask("Nerio", "Tasks", "Late")
            .SetUnit(millisecond)
            .SetDefaultPeriod(20 * millisecond)
            .Schedule([&] {
                std::lock_guard guard(lock);
                order.push_back("late");
            });
        scheduler.NewPeriodicTask("Nerio", "Tasks", "Early")
            .SetUnit(millisecond)
            .SetDefaultPeriod(10 * millisecond)
            .Schedule([&] {
                std::lock_guard guard(lock);
                order.push_back("early");
            });
        fakeNow += 15 * millisecond; // only the early one is due now
        scheduler.Start();
        for (auto deadline = Clock::now() + 5s; Clock::now() < deadline;
             std::this_thread::sleep_for(5ms)) {
            std::lock_guard guard(lock);
            if (!order.empty())
                break;
        }
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "early");
    TaskScheduler idle;
    idle.Start();
}

} // namespace
