// A set of threads owned by one thread (no lock). Each record keeps its thread's body alive
// until the thread has been joined; destruction joins every thread, in the order added.
#pragma once

#include "foundation/threads/Callable.h"
#include "foundation/threads/SharingPtr.h"
#include "foundation/threads/Thread.h"

#include <functional>
#include <memory>
#include <vector>

class ThreadGroup {
public:
    ThreadGroup() = default;
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Starts a thread running `body`; when starting fails, the body is destroyed and nothing added.
    void Add(std::unique_ptr<VoidCallable> body);
    // Drops the records of ended threads, then starts one running a copy of `function`.
    void CreateThread(const std::function<void()>& function);
    // Erases the records of threads that have ended; the others keep their order.
    void RemoveFinished();
    // Joins every thread in order, then releases the records.
    void JoinAll();

    std::size_t Size() const noexcept { return records_.size(); }

private:
    struct Record {
        SharingPtr<VoidCallable> body; // declared first: released after the thread is joined
        ThreadHandle thread;
    };

    std::vector<Record> records_;
};
