// Internal to the stand-in: the binary layout of a SID (revision 1, the sub-authority count, a
// 48-bit big-endian identifier authority, then 32-bit little-endian sub-authorities) and the
// SIDs that stand for the accounts here.
#pragma once

#include "win32/Types.h"

#include <cstddef>
#include <initializer_list>
#include <string>

namespace win32::detail {

inline constexpr BYTE NtAuthority = 5;
inline constexpr BYTE UnixUserAuthority = 22;
inline constexpr DWORD BuiltinDomainRid = 32;
inline constexpr DWORD AdministratorsAliasRid = 544;
inline constexpr DWORD LocalSystemRid = 18;
inline constexpr DWORD UnixUsersDomainRid = 1;
inline constexpr std::size_t MaxSubAuthorities = 15;

// Writes the SID into `out` (8 + 4 x count bytes) and returns its length.
DWORD WriteSid(BYTE authority, std::initializer_list<DWORD> subAuthorities, BYTE* out);
DWORD SubAuthority(const BYTE* sid, int index);
// The length of a well-formed SID, 0 for anything else.
DWORD SidLength(const void* sid);
// "S-1-5-18"; empty for a malformed SID.
std::string SidText(const void* sid);

} // namespace win32::detail
