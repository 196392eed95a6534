#include "foundation/core/LocalMemoryHolder.h"

#include "win32/LocalMemory.h"

LocalMemoryHolder::~LocalMemoryHolder() {
    try {
        Release();
    } catch (const LocalFreeFailed&) {
        // Nothing better to do with a block that cannot be freed while unwinding or cleaning up.
    }
}

void LocalMemoryHolder::Release() {
    void* block = std::exchange(block_, nullptr);
    if (block != nullptr && win32::LocalFree(block) != nullptr)
        throw LocalFreeFailed();
}
