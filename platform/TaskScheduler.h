// Runs periodic tasks on one worker thread, "PeriodicTasks". Tasks wait in a heap ordered by
// their next due time; the worker sleeps on the scheduler's stop event until the earliest is due,
// runs it, computes its next due time from its setting (read now) and puts it back. A task's
// first run comes one period after it was scheduled; a run longer than the period is never
// doubled. Destroying the scheduler stops the worker at once, or after the run in progress.
#pragma once

#include "foundation/threads/Event.h"
#include "foundation/threads/ThreadGroup.h"
#include "foundation/time/CalendarTime.h"
#include "platform/PeriodicTask.h"

#include <functional>
#include <string>
#include <vector>

class TaskScheduler;

class PeriodicTaskBuilder {
public:
    PeriodicTaskBuilder(TaskScheduler& scheduler, PeriodicTask task)
        : scheduler_(&scheduler), task_(std::move(task)) {}

    PeriodicTaskBuilder& SetUnit(Duration microseconds);
    PeriodicTaskBuilder& SetDefaultPeriod(Duration microseconds);
    PeriodicTaskBuilder& SetName(std::string name);
    // Computes the first due time and adds the task; call before TaskScheduler::Start.
    void Schedule(std::function<void()> function);

private:
    TaskScheduler* scheduler_;
    PeriodicTask task_;
};

class TaskScheduler {
public:
    // `now` gives the time that due times count from (tests pass a finer clock).
    explicit TaskScheduler(Duration (*now)() = SystemTimeNow);
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    PeriodicTaskBuilder NewPeriodicTask(std::string application, std::string module,
                                        std::string variable);
    // Starts the worker when there is a task.
    void Start();

    // Calls the function; any exception (an empty function included) is logged at "critical"
    // as "Error running task <name>: <text>" and goes no further.
    static void RunTask(const std::function<void()>& function, const std::string& name);

private:
    friend class PeriodicTaskBuilder;

    void Add(PeriodicTask task);
    void RunPeriodicTasks();

    Duration (*now_)();
    std::vector<PeriodicTask> tasks_; // a heap: the earliest due time on top
    Event stopEvent_;
    ThreadGroup threads_;
};
