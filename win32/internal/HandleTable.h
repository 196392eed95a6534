// Internal to the stand-in: handles of the stand-in's own objects (service manager handles,
// event sources). A handle is its object's address and is looked up before use, so a closed or
// made-up handle is refused with ERROR_INVALID_HANDLE instead of reaching freed memory; an
// object in use on one thread outlives a close on another.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace win32::detail {

template <class T>
class HandleTable {
public:
    template <class Handle>
    Handle Insert(std::shared_ptr<T> object) {
        const void* key = object.get();
        std::lock_guard hold(lock_);
        objects_.emplace(key, std::move(object));
        return reinterpret_cast<Handle>(const_cast<void*>(key));
    }
    // Null for a handle that names no object.
    std::shared_ptr<T> Find(const void* handle) const {
        std::lock_guard hold(lock_);
        auto found = objects_.find(handle);
        return found == objects_.end() ? nullptr : found->second;
    }
    // False for a handle that names no object.
    bool Remove(const void* handle) {
        std::lock_guard hold(lock_);
        return objects_.erase(handle) != 0;
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<const void*, std::shared_ptr<T>> objects_;
};

} // namespace win32::detail
