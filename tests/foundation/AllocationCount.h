// Allocations counted for the foundation tests: what the calling thread allocates through this
// test program's plain operator new (FailingAllocation.cpp), for tests that prove how work grows
// by counting it rather than timing it.
#pragma once

#include <cstddef>

namespace testing_support {

// The calls and bytes the calling thread allocates from its construction on.
class AllocationCount {
public:
    AllocationCount() noexcept;
    std::size_t Calls() const noexcept;
    std::size_t Bytes() const noexcept;

private:
    std::size_t calls_; // the thread's totals at the start
    std::size_t bytes_;
};

// Notes one allocation of `size` bytes by the calling thread: the plain operator new's part.
void CountAllocation(std::size_t size) noexcept;

} // namespace testing_support
