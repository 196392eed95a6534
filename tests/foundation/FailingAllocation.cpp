#include "foundation/FailingAllocation.h"

#include "foundation/AllocationCount.h"

#include <dlfcn.h>
#include <new>

namespace {

thread_local bool armed = false;
thread_local std::size_t armedSize = 0; // 0: any size
thread_local unsigned armedSkip = 0;

} // namespace

namespace testing_support {

void FailNextAllocation(std::size_t size, unsigned skip) {
    armed = true;
    armedSize = size;
    armedSkip = skip;
}

void ClearAllocationFailure() {
    armed = false;
}

} // namespace testing_support

void* operator new(std::size_t size) {
    testing_support::CountAllocation(size);
    if (armed && (armedSize == 0 || armedSize == size) && armedSkip-- == 0) {
        armed = false;
        throw std::bad_alloc();
    }
    static const auto next = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "_Znwm"));
    return next(size);
}
