// Naming threads for debuggers and tools (ps, top, gdb), which is what the debugger
// thread-naming exception achieves on Windows.
#pragma once

namespace win32 {

// Names the calling thread. Linux keeps at most 15 bytes of a name: a longer UTF-8 name is cut at
// the last whole character that fits. Failures are ignored: the name only helps debugging.
void SetCurrentThreadDescription(const char* name) noexcept;

} // namespace win32
