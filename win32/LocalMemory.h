// The local heap of Windows: blocks that system calls allocate for their callers (data
// protection output, formatted messages) and that the caller releases with LocalFree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

inline constexpr std::uint32_t LMEM_FIXED = 0x0000;
inline constexpr std::uint32_t LMEM_ZEROINIT = 0x0040;

// A block of `bytes` (zeroed with LMEM_ZEROINIT); null with ERROR_NOT_ENOUGH_MEMORY (8).
void* LocalAlloc(std::uint32_t flags, std::size_t bytes) noexcept;
// Null on success; the block itself on failure, with the last error set. A failure injected
// by tests still releases the block, so that tests of the failure path leak nothing.
void* LocalFree(void* block) noexcept;

} // namespace win32
