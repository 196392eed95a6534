#include "foundation/AllocationCount.h"

namespace testing_support {

namespace {

thread_local std::size_t allocationCalls = 0;
thread_local std::size_t allocationBytes = 0;

} // namespace

AllocationCount::AllocationCount() noexcept : calls_(allocationCalls), bytes_(allocationBytes) {}

std::size_t AllocationCount::Calls() const noexcept {
    return allocationCalls - calls_;
}

std::size_t AllocationCount::Bytes() const noexcept {
    return allocationBytes - bytes_;
}

void CountAllocation(std::size_t size) noexcept {
    ++allocationCalls;
    allocationBytes += size;
}

} // namespace testing_support
