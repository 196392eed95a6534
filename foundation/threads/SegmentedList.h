// A typed list over a SegmentedObjectPool whose first block lives inside the list: the first N
// elements cost no heap allocation, and no element ever moves, so references stay valid while
// the list grows. No lock: the owner serialises use.
#pragma once

#include "foundation/threads/SegmentedObjectPool.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

template <typename T, std::uint32_t N>
class SegmentedList {
    static_assert(N > 0);

public:
    SegmentedList() noexcept : pool_(sizeof(T), buffer_, sizeof buffer_) {}
    ~SegmentedList() { Clear(); }
    SegmentedList(const SegmentedList&) = delete;
    SegmentedList& operator=(const SegmentedList&) = delete;

    // A new element at the end, made from the arguments; nothing is added when that throws.
    template <typename... Arguments>
    T& Append(Arguments&&... arguments) {
        void* storage = pool_.Allocate();
        try {
            return *new (storage) T(std::forward<Arguments>(arguments)...);
        } catch (...) {
            pool_.Release(storage);
            throw;
        }
    }

    T& operator[](std::uint32_t index) const noexcept { return *static_cast<T*>(pool_[index]); }
    // The newest element; the list must not be empty.
    T& Last() const noexcept { return (*this)[pool_.Count() - 1]; }
    std::uint32_t Count() const noexcept { return pool_.Count(); }
    bool IsEmpty() const noexcept { return pool_.Count() == 0; }
    // Destroys the newest element, for lists used as stacks; nothing for an empty list.
    void RemoveLast() noexcept {
        if (pool_.Count() != 0)
            pool_.DestroyLast<T>(1);
    }
    // Destroys every element, newest first.
    void Clear() noexcept { pool_.DestroyLast<T>(pool_.Count()); }

private:
    alignas(T) std::byte buffer_[sizeof(T) * N];
    SegmentedObjectPool pool_;
};
