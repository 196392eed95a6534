#include "win32/Handles.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/KernelObjectTable.h"

#include <cerrno>
#include <chrono>
#include <unistd.h>
#include <vector>

namespace win32 {

using detail::KernelObject;
using detail::KernelObjectTable;

namespace {

bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

bool InjectedFailure(const char* operation) {
    if (DWORD code = TakeInjectedFailure(operation))
        return Fail(code), true;
    return false;
}

BOOL SetSignalled(HANDLE event, bool signalled, const char* operation) {
    if (InjectedFailure(operation))
        return 0;
    auto& table = KernelObjectTable::Instance();
    std::lock_guard guard(table.Lock());
    auto object = table.Find(event);
    if (!object || object->kind != KernelObject::Kind::Event)
        return Fail(ERROR_INVALID_HANDLE);
    object->signalled = signalled;
    if (signalled)
        table.NotifyChanged();
    return 1;
}

// Waits until `ready` finds the objects in the wanted state, or the time-out passes.
// Returns the wait result; called with the table lock held through `guard`.
template <typename Ready>
DWORD WaitUntil(std::unique_lock<std::mutex>& guard, DWORD milliseconds, Ready ready) {
    DWORD result = WAIT_TIMEOUT;
    // A time-out of 0 only tests: a timed wait on the condition variable would cost a system
    // call that times out at once, on every check of a stop event in a loop.
    if (milliseconds == 0)
        return ready(result) ? result : WAIT_TIMEOUT;
    auto& changed = KernelObjectTable::Instance().Changed();
    if (milliseconds == INFINITE) {
        changed.wait(guard, [&] { return ready(result); });
        return result;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (!changed.wait_until(guard, deadline, [&] { return ready(result); }))
        return WAIT_TIMEOUT;
    return result;
}

void Consume(KernelObject& object) {
    if (object.kind == KernelObject::Kind::Event && !object.manualReset)
        object.signalled = false;
}

} // namespace

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, const char16_t* name) {
    if (InjectedFailure("CreateEventW"))
        return nullptr;
    if (name != nullptr)
        return Fail(ERROR_INVALID_PARAMETER), nullptr;
    auto object = std::make_shared<KernelObject>(KernelObject::Kind::Event);
    object->manualReset = manualReset != 0;
    object->signalled = initialState != 0;
    auto& table = KernelObjectTable::Instance();
    std::lock_guard guard(table.Lock());
    return table.Insert(std::move(object));
}

BOOL SetEvent(HANDLE event) {
    return SetSignalled(event, true, "SetEvent");
}
BOOL ResetEvent(HANDLE event) {
    return SetSignalled(event, false, "ResetEvent");
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, 0, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (InjectedFailure(count == 1 ? "WaitForSingleObject" : "WaitForMultipleObjects"))
        return WAIT_FAILED;
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr)
        return Fail(ERROR_INVALID_PARAMETER), WAIT_FAILED;
    auto& table = KernelObjectTable::Instance();
    std::unique_lock guard(table.Lock());
    // Holding the objects keeps them alive should another thread close a handle meanwhile.
    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = table.Find(handles[i]);
        if (!object)
            return Fail(ERROR_INVALID_HANDLE), WAIT_FAILED;
        if (object->kind == KernelObject::Kind::Process)
            return Fail(ERROR_NOT_SUPPORTED), WAIT_FAILED;
        objects.push_back(std::move(object));
    }
    return WaitUntil(guard, milliseconds, [&](DWORD& result) {
        if (waitAll) {
            for (auto& object : objects)
                if (!object->signalled)
                    return false;
            for (auto& object : objects)
                Consume(*object);
            result = WAIT_OBJECT_0;
            return true;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (objects[i]->signalled) {
                Consume(*objects[i]);
                result = WAIT_OBJECT_0 + i;
                return true;
            }
        }
        return false;
    });
}

BOOL CloseHandle(HANDLE handle) {
    if (InjectedFailure("CloseHandle"))
        return 0;
    auto& table = KernelObjectTable::Instance();
    std::unique_lock guard(table.Lock());
    auto object = table.Remove(handle);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE);
    if (object->kind == KernelObject::Kind::File) {
        guard.unlock();
        // The descriptor is released even when close reports an error (EINTR included).
        if (::close(object->descriptor) != 0 && errno != EINTR)
            return Fail(Win32ErrorFromErrno(errno, OperationFamily::File));
    }
    if (object->kind == KernelObject::Kind::Thread) {
        // A finished thread is reaped; a running one goes on detached, as on Windows.
        const bool finished = object->signalled;
        guard.unlock();
        if (finished)
            pthread_join(object->thread, nullptr);
        else
            pthread_detach(object->thread);
    }
    return 1;
}

} // namespace win32
