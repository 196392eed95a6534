// Data protection as CryptProtectData and CryptUnprotectData give it for the machine scope:
// AES-256-GCM under a key made once for this machine and kept under the system root
// ("machine.key"). Every account that can read that file can unprotect; a blob carries the key's
// id, so a blob of another machine is told apart from a damaged one.
//
// Blob, version 1: "ZDPB", version byte 1, flags byte, 16-byte key id, 12-byte nonce, the
// encrypted (description size as 4 bytes little-endian, description in UTF-16LE, data), and the
// 16-byte tag. The header and the optional entropy are authenticated with the data.
#pragma once

#include "win32/Types.h"

#include <cstdint>

namespace win32 {

struct DATA_BLOB {
    std::uint32_t cbData;
    std::uint8_t* pbData;
};

struct CRYPTPROTECT_PROMPTSTRUCT;

inline constexpr std::uint32_t CRYPTPROTECT_UI_FORBIDDEN = 0x1;
inline constexpr std::uint32_t CRYPTPROTECT_LOCAL_MACHINE = 0x4;

// On success fills `dataOut` with a block to release with LocalFree. On failure returns FALSE
// with the last error set. The user scope is the machine scope here (one key per machine).
BOOL CryptProtectData(const DATA_BLOB* dataIn, const char16_t* description,
                      const DATA_BLOB* optionalEntropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, std::uint32_t flags, DATA_BLOB* dataOut);

// Fails with ERROR_INVALID_DATA (13) for a damaged blob or other entropy, and with
// NTE_BAD_KEY_STATE (0x8009000B) for a blob made under another machine's key. `description`,
// when given, receives a LocalAlloc'ed copy of the blob's description.
BOOL CryptUnprotectData(const DATA_BLOB* dataIn, char16_t** description,
                        const DATA_BLOB* optionalEntropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, std::uint32_t flags, DATA_BLOB* dataOut);

} // namespace win32
