#include "win32/Threads.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/internal/KernelObjectTable.h"

#include <cerrno>

namespace win32 {

using detail::KernelObject;
using detail::KernelObjectTable;

namespace {

struct StartBlock {
    ThreadStartRoutine start;
    void* argument;
    std::shared_ptr<KernelObject> object;
};

void* RunThread(void* raw) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(raw));
    const DWORD exitCode = block->start(block->argument);
    auto& table = KernelObjectTable::Instance();
    std::lock_guard guard(table.Lock());
    block->object->exitCode = exitCode;
    block->object->signalled = true;
    table.NotifyChanged();
    return nullptr;
}

std::uintptr_t FailStart(int error) {
    errno = error;
    SetLastError(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return 0;
}

} // namespace

std::uintptr_t _beginthreadex(void* security, unsigned stackSize, ThreadStartRoutine start,
                              void* argument, unsigned flags, unsigned* threadId) {
    if (TakeInjectedFailure("_beginthreadex"))
        return FailStart(EAGAIN);
    if (security != nullptr || stackSize != 0 || flags != 0 || start == nullptr)
        return FailStart(EINVAL);
    auto object = std::make_shared<KernelObject>(KernelObject::Kind::Thread);
    auto block = std::make_unique<StartBlock>(StartBlock{start, argument, object});
    // The handle is listed before the thread exists, so that nothing can fail once it runs (a
    // caller told of a failure frees what the thread uses). It reaches callers only through the
    // return value, which comes after the thread id is stored.
    auto& table = KernelObjectTable::Instance();
    HANDLE handle;
    {
        std::lock_guard guard(table.Lock());
        handle = table.Insert(object);
    }
    if (int error = pthread_create(&object->thread, nullptr, RunThread, block.get())) {
        std::lock_guard guard(table.Lock());
        table.Remove(handle);
        return FailStart(error);
    }
    block.release();
    if (threadId != nullptr)
        *threadId = static_cast<unsigned>(object->thread);
    return reinterpret_cast<std::uintptr_t>(handle);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto& table = KernelObjectTable::Instance();
    std::lock_guard guard(table.Lock());
    auto object = table.Find(thread);
    if (!object || object->kind != KernelObject::Kind::Thread || exitCode == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    *exitCode = object->signalled ? object->exitCode : STILL_ACTIVE;
    return 1;
}

} // namespace win32
