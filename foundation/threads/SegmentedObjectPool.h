// A pool of equally sized elements that never move. Block 0 is the owner's buffer; block k
// (1 to 23) is a heap block of (first-block size << k) bytes allocated on first use, so a pool
// that fits its owner's buffer needs no heap at all. No lock: the owner serialises use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class SegmentedObjectPool {
public:
    static constexpr unsigned BlockCount = 24;

    // The buffer's length must be a multiple of the element size.
    SegmentedObjectPool(std::uint32_t elementSize, void* buffer, std::uint32_t bufferLength);
    ~SegmentedObjectPool() { FreeBlocks(); }
    SegmentedObjectPool(const SegmentedObjectPool&) = delete;
    SegmentedObjectPool& operator=(const SegmentedObjectPool&) = delete;

    // The storage of a new element at the end (its block allocated when missing).
    void* Allocate();
    void* operator[](std::uint32_t index) const noexcept { return Address(index); }
    std::uint32_t Count() const noexcept { return count_; }

    // Drops the last n elements and frees the heap blocks well above the new end.
    void Shrink(std::uint32_t n) noexcept;
    // Drops the element when it is the newest; any other stays until the pool is destroyed.
    void Release(const void* element) noexcept;
    // Destroys the last n elements, newest first, then drops them.
    template <typename T>
    void DestroyLast(std::uint32_t n) noexcept {
        for (std::uint32_t i = 0; i < n; ++i)
            static_cast<T*>(Address(count_ - 1 - i))->~T();
        Shrink(n);
    }
    void FreeBlocks() noexcept;

    bool HasBlock(unsigned k) const noexcept { return blocks_[k] != nullptr; }

    // The index of the highest set bit of a non-zero value.
    static unsigned BlockIndex(std::uint32_t value) noexcept;

private:
    void* Address(std::uint32_t index) const noexcept;

    std::uint32_t elementSize_;
    std::uint32_t firstBlockSize_;
    std::uint32_t count_ = 0;
    std::array<std::byte*, BlockCount> blocks_{};
};

// Drops `element` from `pool` when it is the newest one.
inline void ReleasePoolElement(const void* element, SegmentedObjectPool& pool) noexcept {
    pool.Release(element);
}
