// Counts what the calling thread allocates through operator new while a counter lives: this
// test program's operator new forwards to the one it replaces (the sanitizer's or the standard
// library's, so their checks stay) and counts on the way.
#pragma once

#include <cstddef>

namespace testing_support {

class AllocationCount {
public:
    AllocationCount() noexcept;
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t Allocations() const noexcept;
    std::size_t Bytes() const noexcept;

private:
    std::size_t allocationsBefore_;
    std::size_t bytesBefore_;
};

} // namespace testing_support
