// UTF-16 text as 8-bit bytes that round-trip every unit sequence, lone surrogates included
// (WTF-8: UTF-8 that also encodes unpaired surrogates). The registry keeps names so on disk,
// and zelreg uses it to read and print names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

std::string Wtf8FromUtf16(std::u16string_view text);
// Nothing when the bytes are not WTF-8 (bad or overlong sequences, code points beyond U+10FFFF).
std::optional<std::u16string> Utf16FromWtf8(std::string_view bytes);

} // namespace win32
