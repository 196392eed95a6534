#include "foundation/threads/ThreadExitCallbacks.h"

#include "foundation/threads/SegmentedObjectPool.h"

#include <atomic>
#include <mutex>

namespace {

// Registration may meet ending threads: writers serialise on a mutex, and readers see only
// the entries published by the count's release store. Elements never move, so readers need
// no lock.
template <typename Entry>
class ThreadExitList {
public:
    static ThreadExitList& Instance() {
        // Never destroyed: threads may end while the process exits.
        static auto* list = new ThreadExitList;
        return *list;
    }

    void Add(Entry entry) {
        std::lock_guard guard(writers_);
        *static_cast<Entry*>(pool_.Allocate()) = entry;
        published_.store(pool_.Count(), std::memory_order_release);
    }

    template <typename Function>
    void ForEach(Function function) const {
        const std::uint32_t count = published_.load(std::memory_order_acquire);
        for (std::uint32_t i = 0; i < count; ++i)
            function(*static_cast<Entry*>(pool_[i]));
    }

private:
    static constexpr std::uint32_t kInlineEntries = 5;

    std::mutex writers_;
    Entry inline_[kInlineEntries] = {};
    SegmentedObjectPool pool_{sizeof(Entry), inline_, sizeof inline_};
    std::atomic<std::uint32_t> published_{0};
};

using CallbackList = ThreadExitList<ThreadExitCallback>;
using CallableList = ThreadExitList<VoidCallable*>;

const bool callablesRegistered = (RegisterThreadExitCallback(RunThreadExitCallables), true);

} // namespace

void RegisterThreadExitCallback(ThreadExitCallback callback) {
    CallbackList::Instance().Add(callback);
}

void RunThreadExitCallbacks() {
    CallbackList::Instance().ForEach([](ThreadExitCallback callback) { callback(); });
}

void RegisterThreadExitCallable(VoidCallable* callable) {
    CallableList::Instance().Add(callable);
}

void RunThreadExitCallables() {
    CallableList::Instance().ForEach([](VoidCallable* callable) { callable->Call(); });
}
