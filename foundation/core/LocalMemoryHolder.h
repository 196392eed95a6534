// Owns a block from the platform's local heap (data protection output, formatted messages) and
// frees it in its destructor, where a failed release is swallowed.
#pragma once

#include "foundation/core/DebuggableException.h"

#include <utility>

// LocalFree failed: the block could not be released.
class LocalFreeFailed : public DebuggableException {};

class LocalMemoryHolder {
public:
    LocalMemoryHolder() noexcept = default;
    explicit LocalMemoryHolder(void* block) noexcept : block_(block) {}
    LocalMemoryHolder(const LocalMemoryHolder&) = delete;
    LocalMemoryHolder& operator=(const LocalMemoryHolder&) = delete;
    LocalMemoryHolder(LocalMemoryHolder&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)) {}
    ~LocalMemoryHolder();

    void* Get() const noexcept { return block_; }
    // Frees the block now; throws LocalFreeFailed when the platform refuses.
    void Release();

private:
    void* block_ = nullptr;
};
