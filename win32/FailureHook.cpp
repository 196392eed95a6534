#include "win32/FailureHook.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace win32 {

namespace {

struct ArmedFailure {
    std::string operation;
    std::uint32_t code;
    int remaining;
    std::function<void()> action; // run instead of failing, when set
};

struct FailureTable {
    std::mutex lock;
    std::vector<ArmedFailure> armed;
    std::atomic<int> armedCount{0};
};

FailureTable& Table() {
    static FailureTable table;
    return table;
}

} // namespace

void FailNextCall(std::string_view operation, std::uint32_t code, int count) {
    if (count <= 0)
        return;
    FailureTable& table = Table();
    std::lock_guard guard(table.lock);
    table.armed.push_back({std::string(operation), code, count});
    table.armedCount.store(static_cast<int>(table.armed.size()), std::memory_order_release);
}

void RunBeforeNextCall(std::string_view operation, std::function<void()> action) {
    FailureTable& table = Table();
    std::lock_guard guard(table.lock);
    table.armed.push_back({std::string(operation), 0, 1, std::move(action)});
    table.armedCount.store(static_cast<int>(table.armed.size()), std::memory_order_release);
}

void ClearInjectedFailures() {
    FailureTable& table = Table();
    std::lock_guard guard(table.lock);
    table.armed.clear();
    table.armedCount.store(0, std::memory_order_release);
}

std::uint32_t TakeInjectedFailure(std::string_view operation) noexcept {
    FailureTable& table = Table();
    if (table.armedCount.load(std::memory_order_acquire) == 0)
        return 0;
    std::function<void()> action;
    std::uint32_t code = 0;
    {
        std::lock_guard guard(table.lock);
        auto it =
            std::find_if(table.armed.begin(), table.armed.end(),
                         [&](const ArmedFailure& armed) { return armed.operation == operation; });
        if (it == table.armed.end())
            return 0;
        code = it->code;
        action = std::move(it->action);
        if (--it->remaining == 0)
            table.armed.erase(it);
        table.armedCount.store(static_cast<int>(table.armed.size()), std::memory_order_release);
    }
    // Outside the lock: the action may call the stand-in itself.
    if (action)
        action();
    return code;
}

} // namespace win32
