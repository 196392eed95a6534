#include "foundation/threads/ThreadGroup.h"

#include <algorithm>

ThreadGroup::~ThreadGroup() {
    try {
        JoinAll();
    } catch (...) {
        // A failed release inside a destructor is swallowed.
    }
}

void ThreadGroup::Add(std::unique_ptr<VoidCallable> body) {
    // Room for the record comes first: once the thread runs, a failed append would have to wait
    // for its end, which may never come.
    if (records_.size() == records_.capacity())
        records_.reserve(2 * records_.size() + 1);
    SharingPtr<VoidCallable> shared(std::move(body));
    ThreadHandle thread = StartCallableThread(shared.get());
    records_.push_back({std::move(shared), std::move(thread)});
}

void ThreadGroup::CreateThread(const std::function<void()>& function) {
    RemoveFinished();
    Add(std::make_unique<CallableFunction>(function));
}

void ThreadGroup::RemoveFinished() {
    std::erase_if(records_, [](Record& record) { return record.thread.TryJoin(); });
}

void ThreadGroup::JoinAll() {
    for (Record& record : records_)
        record.thread.Join();
    records_.clear();
}
