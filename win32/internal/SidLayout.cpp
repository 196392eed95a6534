#include "win32/internal/SidLayout.h"

#include <cstring>

namespace win32::detail {

DWORD WriteSid(BYTE authority, std::initializer_list<DWORD> subAuthorities, BYTE* out) {
    out[0] = 1;
    out[1] = static_cast<BYTE>(subAuthorities.size());
    std::memset(out + 2, 0, 6);
    out[7] = authority;
    BYTE* next = out + 8;
    for (DWORD value : subAuthorities) {
        for (int shift = 0; shift < 32; shift += 8)
            *next++ = static_cast<BYTE>(value >> shift);
    }
    return static_cast<DWORD>(next - out);
}

DWORD SubAuthority(const BYTE* sid, int index) {
    const BYTE* at = sid + 8 + 4 * index;
    return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24;
}

DWORD SidLength(const void* sid) {
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    if (!bytes || bytes[0] != 1 || bytes[1] > MaxSubAuthorities)
        return 0;
    return 8 + 4 * DWORD(bytes[1]);
}

std::string SidText(const void* sid) {
    if (SidLength(sid) == 0)
        return {};
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    std::uint64_t authority = 0;
    for (int index = 2; index < 8; ++index)
        authority = authority << 8 | bytes[index];
    std::string text = "S-1-" + std::to_string(authority);
    for (int index = 0; index < bytes[1]; ++index)
        text += "-" + std::to_string(SubAuthority(bytes, index));
    return text;
}

} // namespace win32::detail
