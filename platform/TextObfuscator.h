// Password-like settings of the managing agent are kept obfuscated: "{obf}" followed by the
// Base64 text of a machine-scope data-protection blob of the value's UTF-8 bytes. Any account of
// the machine can unobfuscate; the form only keeps passwords out of plain sight.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/ExceptionPL.h"
#include "win32/DataProtection.h"

#include <cstdint>
#include <span>
#include <vector>

namespace textobfuscator {

inline constexpr char ObfuscationMarker[] = "{obf}";

class LegacyObfuscationException : public ExceptionPL {
public:
    LegacyObfuscationException();
};

// One obfuscated form: its marker and how to recognise, apply and remove it.
struct ObfuscationFormat {
    TextRange marker;
    bool (*HasObfuscationMarker)(TextRange value);
    AutoUString<UTF8> (*ObfuscateValue)(TextRange value);
    AutoUString<UTF8> (*UnobfuscateValue)(TextRange value);
};

// From the current format to older ones; today only "{obf}".
std::span<const ObfuscationFormat> ObfuscationFormats();

// True when the value starts with "{obf}". (A value that merely contains the marker further on
// is plain text and gets obfuscated like any other.)
bool HasObfuscationMarker(TextRange value);
AutoUString<UTF8> ObfuscateValue(TextRange value);
// Drops the first five bytes, decodes the Base64 rest and unprotects it. Throws the Base64
// decoder's error or Windows::Error (13 damaged, 0x8009000B made on another machine).
AutoUString<UTF8> UnobfuscateValue(TextRange value);

// The value in the current format: plain values are obfuscated, current ones returned as they
// are; a value in an older format throws LegacyObfuscationException.
AutoUString<UTF8> ObfuscateIfNeeded(TextRange value);
// The plain value of an obfuscated one; any other value as it is.
AutoUString<UTF8> UnobfuscateIfObfuscated(TextRange value);

// The setting names whose values the setting store obfuscates (compared byte for byte).
bool IsObfuscatedSettingName(TextRange name);

// CryptProtectData and CryptUnprotectData over byte vectors; a failure throws Windows::Error.
std::vector<std::uint8_t> ProtectData(TextRange bytes, U16TextRange description, TextRange entropy,
                                      win32::CRYPTPROTECT_PROMPTSTRUCT* prompt,
                                      std::uint32_t flags);
std::vector<std::uint8_t> UnprotectData(TextRange bytes, TextRange entropy,
                                        win32::CRYPTPROTECT_PROMPTSTRUCT* prompt,
                                        std::uint32_t flags);

} // namespace textobfuscator
