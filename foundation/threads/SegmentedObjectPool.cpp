#include "foundation/threads/SegmentedObjectPool.h"

#include <new>

namespace {

// The highest clear bit of each byte value (0xFF has none; it is never looked up).
constexpr std::array<std::uint8_t, 256> HighestClearBits() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned value = 0; value < 255; ++value) {
        unsigned bit = 7;
        while (value & (1u << bit))
            --bit;
        table[value] = static_cast<std::uint8_t>(bit);
    }
    return table;
}

constexpr auto kHighestClearBit = HighestClearBits();

} // namespace

SegmentedObjectPool::SegmentedObjectPool(std::uint32_t elementSize, void* buffer,
                                         std::uint32_t bufferLength)
    : elementSize_(elementSize), firstBlockSize_(bufferLength) {
    blocks_[0] = static_cast<std::byte*>(buffer);
}

unsigned SegmentedObjectPool::BlockIndex(std::uint32_t value) noexcept {
    const std::uint32_t complement = ~value;
    for (int byte = 3; byte >= 0; --byte) {
        const unsigned bits = (complement >> (8 * byte)) & 0xFF;
        if (bits != 0xFF)
            return 8 * static_cast<unsigned>(byte) + kHighestClearBit[bits];
    }
    return 0;
}

void* SegmentedObjectPool::Address(std::uint32_t index) const noexcept {
    const std::uint64_t x = std::uint64_t{index} * elementSize_;
    const unsigned k = BlockIndex(static_cast<std::uint32_t>(x / firstBlockSize_ + 1));
    const std::uint64_t offset = x + firstBlockSize_ - (std::uint64_t{firstBlockSize_} << k);
    return blocks_[k] + offset;
}

void* SegmentedObjectPool::Allocate() {
    const std::uint64_t x = std::uint64_t{count_} * elementSize_;
    const unsigned k = BlockIndex(static_cast<std::uint32_t>(x / firstBlockSize_ + 1));
    if (k >= BlockCount)
        throw std::bad_alloc();
    if (blocks_[k] == nullptr)
        blocks_[k] = new std::byte[std::size_t{firstBlockSize_} << k];
    void* element = Address(count_);
    ++count_;
    return element;
}

void SegmentedObjectPool::Shrink(std::uint32_t n) noexcept {
    count_ -= n;
    const std::uint64_t x = std::uint64_t{count_} * elementSize_;
    const unsigned keep = BlockIndex(static_cast<std::uint32_t>(2 * x / firstBlockSize_ + 1));
    for (unsigned k = keep + 1; k < BlockCount && blocks_[k] != nullptr; ++k) {
        delete[] blocks_[k];
        blocks_[k] = nullptr;
    }
}

void SegmentedObjectPool::Release(const void* element) noexcept {
    if (count_ != 0 && element == Address(count_ - 1))
        Shrink(1);
}

void SegmentedObjectPool::FreeBlocks() noexcept {
    for (unsigned k = 1; k < BlockCount; ++k) {
        delete[] blocks_[k];
        blocks_[k] = nullptr;
    }
}
