#include "platform/TaskScheduler.h"

#include "foundation/core/DescribeCurrentException.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/threads/ThreadLabel.h"

#include <algorithm>

namespace {

// The heap order: a later due time sorts below an earlier one.
bool DueLater(const PeriodicTask& a, const PeriodicTask& b) {
    return a.nextDue > b.nextDue;
}

class EmptyTaskFunction : public std::bad_function_call {
public:
    const char* what() const noexcept override { return "call to empty boost::function"; }
};

} // namespace

PeriodicTaskBuilder& PeriodicTaskBuilder::SetUnit(Duration microseconds) {
    task_.unit = microseconds;
    return *this;
}

PeriodicTaskBuilder& PeriodicTaskBuilder::SetDefaultPeriod(Duration microseconds) {
    task_.defaultPeriod = microseconds;
    return *this;
}

PeriodicTaskBuilder& PeriodicTaskBuilder::SetName(std::string name) {
    task_.name = std::move(name);
    return *this;
}

void PeriodicTaskBuilder::Schedule(std::function<void()> function) {
    task_.function = std::move(function);
    scheduler_->Add(task_);
}

TaskScheduler::TaskScheduler(Duration (*now)()) : now_(now) {}

TaskScheduler::~TaskScheduler() {
    stopEvent_.Set();
    threads_.JoinAll();
}

PeriodicTaskBuilder TaskScheduler::NewPeriodicTask(std::string application, std::string module,
                                                   std::string variable) {
    PeriodicTask task;
    task.application = std::move(application);
    task.module = std::move(module);
    task.variable = std::move(variable);
    return PeriodicTaskBuilder(*this, std::move(task));
}

void TaskScheduler::Add(PeriodicTask task) {
    task.ComputeNextDue(now_());
    tasks_.push_back(std::move(task));
    std::push_heap(tasks_.begin(), tasks_.end(), DueLater);
}

void TaskScheduler::Start() {
    stopEvent_.Reset();
    if (!tasks_.empty())
        threads_.CreateThread([this] { RunPeriodicTasks(); });
}

void TaskScheduler::RunTask(const std::function<void()>& function, const std::string& name) {
    try {
        if (!function)
            throw EmptyTaskFunction();
        function();
    } catch (...) {
        if (IsLogCategoryEnabled("critical"))
            LogStatement("critical") << "Error running task " << TextRange(name) << ": "
                                     << TextRange(DescribeCurrentException());
    }
}

void TaskScheduler::RunPeriodicTasks() {
    SetCurrentThreadName("PeriodicTasks");
    while (true) {
        std::pop_heap(tasks_.begin(), tasks_.end(), DueLater);
        PeriodicTask task = std::move(tasks_.back());
        tasks_.pop_back();
        if (stopEvent_.Wait(std::max<Duration>(task.nextDue - now_(), 0)))
            return;
        RunTask(task.function, task.name);
        task.ComputeNextDue(now_());
        tasks_.push_back(std::move(task));
        std::push_heap(tasks_.begin(), tasks_.end(), DueLater);
    }
}
