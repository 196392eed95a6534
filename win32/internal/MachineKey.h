// The machine's data-protection key: 32 random bytes and a 16-byte id, made once and kept in
// "machine.key" under the system root (mode 0600). A damaged key file is never replaced.
#pragma once

#include <array>
#include <cstdint>

namespace win32 {

struct MachineKey {
    std::array<std::uint8_t, 16> id;
    std::array<std::uint8_t, 32> secret;
};

// 0 with the key; NTE_BAD_KEY_STATE when there is none (and `create` is false) or the file is
// damaged; ERROR_INVALID_OWNER when another user owns the file and ERROR_INVALID_SECURITY_DESCR
// when its mode gives the group or others any access (it is refused, never used); other Win32
// codes for file errors. Making the first key is safe between processes.
std::uint32_t LoadMachineKey(bool create, MachineKey& key);

} // namespace win32
