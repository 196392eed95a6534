#include "win32/LocalMemory.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"

#include <cstdlib>

namespace win32 {

void* LocalAlloc(std::uint32_t flags, std::size_t bytes) noexcept {
    if (std::uint32_t injected = TakeInjectedFailure("LocalAlloc")) {
        SetLastError(injected);
        return nullptr;
    }
    // Zero bytes still give a distinct block, as on Windows.
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                          : std::malloc(bytes ? bytes : 1);
    if (!block)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

void* LocalFree(void* block) noexcept {
    std::uint32_t injected = TakeInjectedFailure("LocalFree");
    auto address = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    if (injected) {
        SetLastError(injected);
        return reinterpret_cast<void*>(address); // not null: the failure's only sign
    }
    return nullptr;
}

} // namespace win32
