// The registry: keys and typed values kept as a directory tree under the system root
// (registry/<root key name>/..., one directory per key, one file per value). Names are UTF-16
// as on Windows, keep their case and are looked up ignoring case. Each call returns the Win32
// code Windows gives (0 on success) and, like Windows, leaves the last error alone.
#pragma once

#include "win32/FileTime.h"
#include "win32/Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = std::uint32_t;
using LSTATUS = std::uint32_t;
struct SECURITY_ATTRIBUTES;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003});

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr std::uint32_t REG_LINK = 6;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// Options and dispositions of RegCreateKeyExW.
inline constexpr std::uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr std::uint32_t REG_OPTION_VOLATILE = 1;
inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Key paths are relative, components separated by '\'; an empty path names the key itself.
// An empty value name is the key's default value.

LSTATUS RegOpenKeyExW(HKEY key, std::u16string_view subKey, std::uint32_t options, REGSAM access,
                      HKEY* result);
// Creates every missing key of the path. The class and security attributes are accepted and
// not kept; a key's access follows the file permissions of the tree.
LSTATUS RegCreateKeyExW(HKEY key, std::u16string_view subKey, std::uint32_t reserved,
                        const char16_t* keyClass, std::uint32_t options, REGSAM access,
                        const SECURITY_ATTRIBUTES* security, HKEY* result,
                        std::uint32_t* disposition);
LSTATUS RegCloseKey(HKEY key);

// `size` is in bytes: in, the buffer's size; out, the value's size. Without a buffer only the
// size is returned; a buffer too small gives ERROR_MORE_DATA (234) and the size needed. The data
// are returned exactly as stored: a REG_SZ carries whatever terminator its writer stored.
LSTATUS RegQueryValueExW(HKEY key, std::u16string_view valueName, std::uint32_t* reserved,
                         std::uint32_t* type, BYTE* data, std::uint32_t* size);
// Replaces the whole value atomically: a concurrent reader sees the old or the new data. A value
// file found corrupt is left as it is and the call fails with ERROR_REGISTRY_CORRUPT (1015).
LSTATUS RegSetValueExW(HKEY key, std::u16string_view valueName, std::uint32_t reserved,
                       std::uint32_t type, const BYTE* data, std::uint32_t size);
LSTATUS RegDeleteValueW(HKEY key, std::u16string_view valueName);
// Deletes a key without sub keys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyW(HKEY key, std::u16string_view subKey);
// Deletes a key with everything below it; an empty path empties `key` and keeps it.
LSTATUS RegDeleteTreeW(HKEY key, std::u16string_view subKey);
// Gives the key `subKey` (with everything below it) the name `newName` under the same parent,
// in one step: a reader sees the key under its old name or its new one. The key's values are on
// disk before it takes the new name, and the new name when it returns. `newName` must name no
// key yet (183), and is a name, not a path (87 for one with '\').
LSTATUS RegRenameKey(HKEY key, std::u16string_view subKey, std::u16string_view newName);

// Sub keys come in Windows order (names compared in upper case); `nameLength` is in characters:
// in, the buffer's size including the terminator; out, the name's length without it.
LSTATUS RegEnumKeyExW(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength,
                      std::uint32_t* reserved, char16_t* keyClass, std::uint32_t* classLength,
                      FILETIME* lastWriteTime);
// Not a Windows call: the names of every sub key, in the order RegEnumKeyExW gives them, from one
// listing of the key. RegEnumKeyExW lists the whole key again for each index, so a walk by index
// costs the square of the key's size, and a key added or removed between two calls shifts the
// indexes under it. Needs KEY_ENUMERATE_SUB_KEYS; a root key never written has none.
LSTATUS RegListSubKeyNamesW(HKEY key, std::vector<std::u16string>& names);
// Values come in the same order as sub keys (Windows keeps creation order; nothing relies on it).
LSTATUS RegEnumValueW(HKEY key, std::uint32_t index, char16_t* valueName,
                      std::uint32_t* valueNameLength, std::uint32_t* reserved, std::uint32_t* type,
                      BYTE* data, std::uint32_t* dataSize);
LSTATUS RegQueryInfoKeyW(HKEY key, char16_t* keyClass, std::uint32_t* classLength,
                         std::uint32_t* reserved, std::uint32_t* subKeys,
                         std::uint32_t* maxSubKeyLength, std::uint32_t* maxClassLength,
                         std::uint32_t* values, std::uint32_t* maxValueNameLength,
                         std::uint32_t* maxValueLength, std::uint32_t* securityDescriptorSize,
                         FILETIME* lastWriteTime);
// Writes the key's directory to disk.
LSTATUS RegFlushKey(HKEY key);

} // namespace win32
