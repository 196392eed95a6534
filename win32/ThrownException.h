// Exceptions as a crash report describes them: the exception object and the stack of the throw
// that raised it. Windows hands a structured-exception filter the thrower's context before
// anything unwinds; here every throw on a thread that records throws keeps the stack it was
// thrown from, and a guard that catches the exception later looks that stack up.
#pragma once

#include "win32/Types.h"

#include <array>
#include <cstddef>
#include <exception>

namespace win32 {

inline constexpr std::size_t MaxThrowFrames = 62;

struct ThrownException {
    // Null when what is being handled is no exception object of this program (a foreign
    // exception, or the unwinding of a cancelled thread).
    std::exception_ptr exception;
    DWORD threadId = 0;
    // Return addresses of the stack at the throw, the throwing function's first; none when the
    // throw was not recorded.
    std::array<const void*, MaxThrowFrames> frames{};
    std::size_t frameCount = 0;
};

// While an object lives (they nest), every throw on the constructing thread records its stack.
// The last few throws are kept, so an exception caught, replaced and rethrown inside is still
// found. A throw costs a stack walk only on such threads.
class ThrowRecording {
public:
    ThrowRecording();
    ~ThrowRecording();
    ThrowRecording(const ThrowRecording&) = delete;
    ThrowRecording& operator=(const ThrowRecording&) = delete;
};

// To be called inside a handler: the exception being handled, with the stack of its throw when
// this thread recorded it.
ThrownException CurrentThrownException() noexcept;

} // namespace win32
