// Allocation failures on demand for the foundation tests: this test program's plain operator new
// forwards to the one it replaces (the sanitizer's or the standard library's, so their checks
// stay) unless the calling thread armed a failure.
#pragma once

#include <cstddef>

namespace testing_support {

// The calling thread's next allocation through the plain operator new throws std::bad_alloc;
// given a size, the next one of exactly that many bytes; `skip` matching ones succeed first.
void FailNextAllocation(std::size_t size = 0, unsigned skip = 0);
// Disarms what FailNextAllocation armed and no allocation has met yet.
void ClearAllocationFailure();

} // namespace testing_support
