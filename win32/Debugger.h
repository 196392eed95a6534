// Debugger presence and debug output. A debugger is a tracer attached to the process (the
// TracerPid line of /proc/self/status); debug output goes to standard error while one is attached,
// as OutputDebugString reaches nobody on Windows when no debugger listens.
#pragma once

namespace win32 {

// True while a tracer is attached to this process. Reads /proc on every call, so an attach or a
// detach is seen at once.
bool IsDebuggerPresent() noexcept;

// Writes the NUL-terminated UTF-16 text to standard error, as UTF-8 with ill-formed units
// replaced, when a debugger is attached; otherwise does nothing. Never fails.
void OutputDebugStringW(const char16_t* text) noexcept;

} // namespace win32
