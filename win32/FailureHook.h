// Fault injection for tests: makes the next call of a named stand-in operation fail with a
// given Win32 code, for failures Linux cannot produce on demand (32, 33, 38, 112, ...).
// Operations are named after the Windows call they stand in for, e.g. "MoveFileExW".
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace win32 {

// Arms the hook: the next `count` calls of `operation` fail with `code`.
void FailNextCall(std::string_view operation, std::uint32_t code, int count = 1);

// Arms the hook to run `action` when `operation` is next entered, before it does anything, and
// then let the call go on: for tests that change the file system at one exact step of a call
// sequence (a folder swapped for a link between two calls).
void RunBeforeNextCall(std::string_view operation, std::function<void()> action);

// Disarms every armed failure and action.
void ClearInjectedFailures();

// Called by a stand-in operation on entry: the code to fail with, or 0 to go on (after running
// an armed action). Costs one relaxed atomic load while nothing is armed.
std::uint32_t TakeInjectedFailure(std::string_view operation) noexcept;

} // namespace win32
