#include "FailingAllocation.h"

#include <dlfcn.h>
#include <new>

namespace {

thread_local bool armed = false;
thread_local std::size_t armedSize = 0; // 0: any size

} // namespace

namespace testing_support {

void FailNextAllocation(std::size_t size) {
    armed = true;
    armedSize = size;
}

} // namespace testing_support

void* operator new(std::size_t size) {
    if (armed && (armedSize == 0 || armedSize == size)) {
        armed = false;
        throw std::bad_alloc();
    }
    static const auto next = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "_Znwm"));
    return next(size);
}
