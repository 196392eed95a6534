#include "foundation/streams/ByteQueue.h"

#include <cstring>

void ByteQueue::Append(const char* bytes, std::size_t count) noexcept {
    if (count == 0)
        return;
    std::memcpy(fill_, bytes, count);
    fill_ += count;
}

void ByteQueue::Consume(std::size_t count) noexcept {
    if (count == 0)
        return;
    if (count > Size())
        count = Size();
    std::size_t left = Size() - count;
    std::memmove(base_, base_ + count, left);
    fill_ = base_ + left;
}
