// The readable text form of registry keys and values that zelreg exports and imports.
//
//   zelreg export 1
//   [HKEY_LOCAL_MACHINE\Software\Tavrin]
//   "Name"=sz:"text with \"quotes\""
//   @=dword:0000002a
//   "Raw"=hex(1):61,00
//
// A value is shown in its readable kind (sz, expand_sz, multi_sz, dword) only when that kind
// gives back exactly its bytes; any other value is hex(<type>) of its data, so every value
// survives export and import byte for byte.
#pragma once

#include "win32/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelreg {

inline constexpr std::string_view exportHeader = "zelreg export 1";

struct Value {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

std::string FormatValueLine(const Value& value);
// False with a reason when the line is not a value line.
bool ParseValueLine(std::string_view line, Value& value, std::string& error);

// "[<root name>\<path>]", path components as written by FormatKeyPath.
std::string FormatKeyLine(std::string_view rootName, std::u16string_view path);
std::string FormatKeyPath(std::u16string_view path);
bool ParseKeyPath(std::string_view text, std::u16string& path, std::string& error);

// A key named "HKLM\Software\..." or "HKEY_LOCAL_MACHINE\Software\...": its root and the rest.
bool SplitRootKey(std::string_view text, win32::HKEY& root, std::string& rootName,
                  std::string_view& rest);

// Text as REG_SZ data: UTF-16LE with a terminator.
std::vector<std::uint8_t> StringData(std::u16string_view text);
// The value's data read the way a person wants it: the text of strings, one line per string of
// a list, a DWORD in decimal, anything else as hex bytes.
std::string DisplayData(const Value& value);

} // namespace zelreg
