// Queued bytes [base, fill) in a storage [base, limit) that the queue does not own.
#pragma once

#include <cstddef>

class ByteQueue {
public:
    ByteQueue(char* storage, std::size_t size) noexcept
        : fill_(storage), limit_(storage + size), base_(storage) {}

    char* Base() const noexcept { return base_; }
    char* Fill() const noexcept { return fill_; }
    std::size_t Size() const noexcept { return static_cast<std::size_t>(fill_ - base_); }
    std::size_t Room() const noexcept { return static_cast<std::size_t>(limit_ - fill_); }
    bool IsEmpty() const noexcept { return fill_ == base_; }

    // Appends bytes; the caller has checked the room.
    void Append(const char* bytes, std::size_t count) noexcept;
    // Drops the first `count` queued bytes, moving the rest down to the base.
    void Consume(std::size_t count) noexcept;
    void Clear() noexcept { fill_ = base_; }

protected:
    char* fill_;
    char* limit_;
    char* base_;
};
