#include "foundation/threads/ThreadLocalPtr.h"

#include "foundation/threads/Thread.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

std::atomic<int> disposed{0};
struct DisposeCounting {
    static void Dispose(std::string* value) noexcept {
        if (value != nullptr)
            ++disposed;
        delete value;
    }
};

// Instances live for the whole process, as the thread-exit list keeps pointing at them.
ThreadLocalPtr<std::string, DisposeCounting>& Slot() {
    static ThreadLocalPtr<std::string, DisposeCounting> slot;
    return slot;
}

TEST(ThreadLocalPtr, ValuesArePerThreadAndReplacedOnesAreDisposed) {
    auto& slot = Slot();
    const int before = disposed;
    slot.Set(new std::string("main"));
    auto* same = slot.Get();
    slot.Set(same); // the same value: nothing disposed
    EXPECT_EQ(disposed, before);
    slot.Set(new std::string("again"));
    EXPECT_EQ(disposed, before + 1);
    EXPECT_EQ(*slot.Get(), "again");
    std::string seen = "unset";
    std::thread([&] { seen = slot.Get() == nullptr ? "empty" : *slot.Get(); }).join();
    EXPECT_EQ(seen, "empty");
    slot.Set(nullptr);
    EXPECT_EQ(disposed, before + 2);
}

TEST(ThreadLocalPtr, EndingThreadsDisposeTheirValues) {
    auto& slot = Slot();
    const int before = disposed;
    CallableFunction body([&] { slot.Set(new std::string("worker")); });
    StartCallableThread(&body).Join();
    EXPECT_EQ(disposed, before + 1);
    // A thread the system did not start runs no exit callbacks (its value is dropped by the
    // caller, as here).
    std::thread([&] {
        slot.Set(new std::string("foreign"));
        slot.Set(nullptr);
    }).join();
    EXPECT_EQ(disposed, before + 2);
}

TEST(ThreadLocalPtr, PlatformFailuresBecomeWindowsErrors) {
    // A slot that cannot be made throws before it registers for thread exits.
    win32::FailNextCall("TlsAlloc", win32::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_THROW((ThreadLocalPtr<std::string, DisposeCounting>()), Windows::Error);

    auto& slot = Slot();
    slot.Set(new std::string("kept"));
    std::string rejected = "rejected";
    win32::FailNextCall("TlsGetValue", win32::ERROR_INVALID_PARAMETER);
    EXPECT_THROW(slot.Set(&rejected), Windows::Error);
    win32::FailNextCall("TlsSetValue", win32::ERROR_INVALID_PARAMETER);
    EXPECT_THROW(slot.Set(&rejected), Windows::Error);
    EXPECT_EQ(*slot.Get(), "kept");
    slot.Set(nullptr);
}

} // namespace
