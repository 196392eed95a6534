// Internal to the stand-in: an entry opened as itself, handed out as a file handle.
#pragma once

#include "win32/Handles.h"
#include "win32/internal/DescriptorIO.h"

namespace win32::detail {

// The entry open as `entry` (O_PATH, as itself) as a file handle: a folder is held open for
// reading, so that it can be listed; the same inode, never a path looked up again.
// INVALID_HANDLE_VALUE with the last error set when it cannot be.
HANDLE HandOutEntry(Descriptor entry);

} // namespace win32::detail
