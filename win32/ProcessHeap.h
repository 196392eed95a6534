// The process heap of Windows, over the C library's allocator.
#pragma once

#include "win32/Types.h"

#include <cstddef>

namespace win32 {

// The heap that operator new and malloc draw from; one for the whole process.
HANDLE GetProcessHeap() noexcept;

// Gives the heap's wholly free pages back to the system (malloc_trim): a long-running process
// calls it after a busy stretch, so that the blocks it freed do not stay resident while it
// idles. Windows returns the largest free block left committed; the allocator here tells no
// such size, so the call returns 0 with the last error ERROR_SUCCESS (0), which Windows callers
// read as success. Another handle fails with ERROR_INVALID_HANDLE (6).
std::size_t HeapCompact(HANDLE heap, DWORD flags) noexcept;

} // namespace win32
