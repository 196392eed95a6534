// A per-thread value in a TLS slot, disposed when a thread started by StartThread ends. Every
// instance must live until the process exits (a static), since threads ending later call it.
#pragma once

#include "foundation/core/WindowsError.h"
#include "foundation/threads/Callable.h"
#include "foundation/threads/ThreadExitCallbacks.h"
#include "win32/ThreadLocalStorage.h"

struct DisposeByDeleting {
    template <typename T>
    static void Dispose(T* value) noexcept {
        delete value;
    }
};

template <typename T, typename Dispose = DisposeByDeleting>
class ThreadLocalPtr : public VoidCallable {
public:
    ThreadLocalPtr() : slot_(win32::TlsAlloc()) {
        if (slot_ == win32::TLS_OUT_OF_INDEXES)
            ThrowLastError();
        RegisterThreadExitCallable(this);
    }
    ~ThreadLocalPtr() override {
        Dispose::Dispose(Take());
        win32::TlsFree(slot_);
    }
    ThreadLocalPtr(const ThreadLocalPtr&) = delete;
    ThreadLocalPtr& operator=(const ThreadLocalPtr&) = delete;

    // This thread's value, or null.
    T* Get() const noexcept { return static_cast<T*>(win32::TlsGetValue(slot_)); }

    // Stores the value for this thread and disposes of the one it replaces.
    void Set(T* value) {
        T* old = static_cast<T*>(win32::TlsGetValue(slot_));
        if (old == nullptr && win32::GetLastError() != 0)
            ThrowLastError();
        if (old == value)
            return;
        ThrowLastErrorIfFailed(win32::TlsSetValue(slot_, value));
        Dispose::Dispose(old);
    }

    // Run for each ending thread: its value is taken out and disposed.
    void Call() override { Dispose::Dispose(Take()); }

private:
    T* Take() noexcept {
        T* value = static_cast<T*>(win32::TlsGetValue(slot_));
        if (value != nullptr)
            win32::TlsSetValue(slot_, nullptr);
        return value;
    }

    win32::DWORD slot_;
};
