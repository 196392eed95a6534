#include "foundation/threads/Thread.h"

#include "foundation/core/WindowsError.h"
#include "foundation/threads/ThreadExitCallbacks.h"
#include "win32/Handles.h"
#include "win32/Threads.h"

#include <cerrno>

win32::HANDLE StartThread(VoidCallable* body) {
    const std::uintptr_t thread =
        win32::_beginthreadex(nullptr, 0, ThreadProcedure, body, 0, nullptr);
    if (thread == 0)
        throw WindowsPlatform::ThreadError(errno);
    return reinterpret_cast<win32::HANDLE>(thread);
}

ThreadHandle StartCallableThread(VoidCallable* body) {
    return ThreadHandle(StartThread(body));
}

unsigned ThreadProcedure(void* body) noexcept {
    static_cast<VoidCallable*>(body)->Call();
    RunThreadExitCallbacks();
    return 0;
}

void JoinThread(win32::HANDLE thread) {
    if (thread == nullptr)
        return;
    if (win32::WaitForSingleObject(thread, win32::INFINITE) == win32::WAIT_FAILED)
        ThrowLastError();
    ThrowLastErrorIfFailed(win32::CloseHandle(thread));
}

bool TryJoinThread(win32::HANDLE thread) {
    if (thread == nullptr)
        return true;
    switch (win32::WaitForSingleObject(thread, 0)) {
    case win32::WAIT_OBJECT_0:
        ThrowLastErrorIfFailed(win32::CloseHandle(thread));
        return true;
    case win32::WAIT_FAILED:
        ThrowLastError();
        return false;
    default:
        return false;
    }
}

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
    if (this != &other) {
        ThreadHandle old(std::exchange(thread_, std::exchange(other.thread_, nullptr)));
    }
    return *this;
}

ThreadHandle::~ThreadHandle() {
    try {
        Join();
    } catch (...) {
        // A failed release inside a destructor is swallowed.
    }
}

void ThreadHandle::Join() {
    JoinThread(std::exchange(thread_, nullptr));
}

bool ThreadHandle::TryJoin() {
    if (!TryJoinThread(thread_))
        return false;
    thread_ = nullptr;
    return true;
}
