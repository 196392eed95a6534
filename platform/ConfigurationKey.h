// Where a setting named by (scope, application, module, variable) lives in the registry, and
// the reads and writes of settings by those coordinates.
//
//   scope 0: HKEY_CURRENT_USER  "Software\Tavrin\<app>[\<module>]", value <variable>
//   scope 1: HKEY_LOCAL_MACHINE "Software\Wow6432Node\Tavrin\<app>[\<module>]", value <variable>
//   scope 2: HKEY_LOCAL_MACHINE "<agent key>\Settings\Client\_<app>_<module>_<variable>", "value"
//   scope 3: as scope 2 with "__" before the application
//
// Scopes 0 and 1 keep numbers as REG_DWORD, scopes 2 and 3 as decimal REG_SZ text. Any other
// scope names no key: nothing is read or written.
#pragma once

#include "foundation/core/AutoUString.h"
#include "win32/Registry.h"

#include <cstdint>

// The managing agent's own key below HKEY_LOCAL_MACHINE (the 32-bit view, named in the path).
inline constexpr char AgentRegistryKey[] = "Software\\Wow6432Node\\Tavrin\\ZurodidudeDorozo";

struct ConfigurationKey {
    win32::HKEY root = nullptr;
    AutoUString<UTF8> keyPath;
    AutoUString<UTF8> valueName;
};

// False for a scope outside 0 to 3.
bool BuildConfigurationKey(std::int32_t scope, TextRange application, TextRange module,
                           TextRange variable, ConfigurationKey& key);

// A present REG_SZ replaces `value`, even when empty; anything else leaves it. True when read.
bool ReadConfigurationString(std::int32_t scope, TextRange application, TextRange module,
                             TextRange variable, AutoUString<UTF8>& value);
// Scopes 0 and 1: a REG_DWORD replaces `value`. Scopes 2 and 3: text of decimal digits up to
// 4294967295 replaces it; empty text, a sign, a blank or an overflow keep it.
bool ReadConfigurationNumber(std::int32_t scope, TextRange application, TextRange module,
                             TextRange variable, std::uint32_t& value);
// Creates the key when needed and writes the REG_SZ; true on success.
bool WriteConfigurationString(std::int32_t scope, TextRange application, TextRange module,
                              TextRange variable, TextRange text);
