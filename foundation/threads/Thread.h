// Threads of the system's own: each runs a Callable through ThreadProcedure, which then runs the
// process-wide thread-exit callbacks. An exception escaping a thread body ends the process.
// Holds StartThread, JoinThread and ThreadProcedure, ThreadHandle (owns a thread handle) and
// ThreadError.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/threads/Callable.h"
#include "win32/Types.h"

#include <utility>

namespace WindowsPlatform {
// A thread could not be started; carries the C run time's errno.
class ThreadError : public DebuggableException {
public:
    explicit ThreadError(int errnoValue) noexcept : errno_(errnoValue) {}
    int Errno() const noexcept { return errno_; }

private:
    int errno_;
};
} // namespace WindowsPlatform

// Starts a thread running `body`, which the caller keeps alive until the thread has ended.
win32::HANDLE StartThread(VoidCallable* body);

// Waits for the thread without limit, then closes its handle; a null handle does nothing.
void JoinThread(win32::HANDLE thread);
// Closes the handle and gives true when the thread has ended (or the handle is null).
bool TryJoinThread(win32::HANDLE thread);

// Owns a thread handle; releasing a non-empty one joins the thread.
class ThreadHandle {
public:
    ThreadHandle() noexcept = default;
    explicit ThreadHandle(win32::HANDLE thread) noexcept : thread_(thread) {}
    ThreadHandle(ThreadHandle&& other) noexcept : thread_(std::exchange(other.thread_, nullptr)) {}
    ThreadHandle& operator=(ThreadHandle&& other) noexcept;
    ~ThreadHandle();

    win32::HANDLE Get() const noexcept { return thread_; }
    bool IsEmpty() const noexcept { return thread_ == nullptr; }
    void Join();
    bool TryJoin();

private:
    win32::HANDLE thread_ = nullptr;
};

ThreadHandle StartCallableThread(VoidCallable* body);

// The start routine of every thread started here: the body, then the thread-exit callbacks.
// Nothing is caught: an escaping exception reaches std::terminate.
unsigned ThreadProcedure(void* body) noexcept;
