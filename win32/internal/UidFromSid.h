// The user a SID stands for, behind the security calls.
#pragma once

#include <sys/types.h>

namespace win32 {

// The uid a SID stands for, or false for a SID that names no user here.
bool UidFromSid(const void* sid, uid_t& uid);

} // namespace win32
