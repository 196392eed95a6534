// Internal to the stand-in: owner and access entries applied to a file already open, so that
// the change reaches the one inode the caller holds (the security calls after their own open,
// CreateFileW on the file it has just made).
#pragma once

#include "win32/Security.h"

namespace win32::detail {

// `information` as SetNamedSecurityInfoW takes it; any descriptor, also one opened for its path
// only. A symbolic link is a leaf and is left alone. Returns a Win32 code.
DWORD ApplySecurity(int fd, DWORD information, PSID owner, const ACL* dacl);

} // namespace win32::detail
