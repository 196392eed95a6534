#include "documents/AllocationCount.h"

#include <dlfcn.h>
#include <new>

namespace {

thread_local std::size_t allocations = 0;
thread_local std::size_t allocatedBytes = 0;

} // namespace

namespace testing_support {

AllocationCount::AllocationCount() noexcept
    : allocationsBefore_(allocations), bytesBefore_(allocatedBytes) {}

AllocationCount::~AllocationCount() = default;

std::size_t AllocationCount::Allocations() const noexcept {
    return allocations - allocationsBefore_;
}

std::size_t AllocationCount::Bytes() const noexcept {
    return allocatedBytes - bytesBefore_;
}

} // namespace testing_support

void* operator new(std::size_t size) {
    ++allocations;
    allocatedBytes += size;
    static const auto next = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "_Znwm"));
    return next(size);
}
