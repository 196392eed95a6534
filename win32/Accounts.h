// Accounts as the service sees them. The account that runs services, root, is "SYSTEM"
// (LocalSystem, S-1-5-18); any other user is its Linux name with the SID S-1-22-1-<uid>.
#pragma once

#include "win32/Types.h"

namespace win32 {

enum SID_NAME_USE : int { SidTypeUser = 1, SidTypeWellKnownGroup = 5 };

// The effective user's name. `size` is in units: in, the buffer's size; out, the length with
// the terminator, also when the buffer is too small (122).
BOOL GetUserNameW(char16_t* buffer, DWORD* size);

// "SYSTEM" (or "NT AUTHORITY\SYSTEM") and the Linux user names; 1332 for an unknown name. Sizes
// as above, `sidSize` in bytes; the domain is "NT AUTHORITY" or "Unix User".
BOOL LookupAccountNameW(const char16_t* systemName, const char16_t* accountName, PSID sid,
                        DWORD* sidSize, char16_t* referencedDomainName, DWORD* domainSize,
                        SID_NAME_USE* use);

BOOL IsValidSid(PSID sid);
// The length of a valid SID in bytes.
DWORD GetLengthSid(PSID sid);
// Whether two valid SIDs are the same; FALSE for an invalid one.
BOOL EqualSid(PSID first, PSID second);

} // namespace win32
