// Conversions between UTF-8 (the library's text), UTF-16 (Windows calls) and the ANSI code page
// (C-string interfaces). Strict conversions throw WindowsCharacterSetResult on ill-formed input;
// lenient ones substitute U+FFFD and report only call failures, as Windows::Error. Results hold
// exactly the converted length: inline up to 64 units, else a heap block of that size.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"
#include "win32/Types.h"

#include <string>

// Strict (MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS). Every text handed to a Windows "W" call
// is made with U16FromU8, every UTF-16 result brought back with U8FromU16.
AutoUString<UTF16> TranscodeU8ToU16(TextRange text);
AutoUString<UTF8> TranscodeU16ToU8(U16TextRange text);
inline AutoUString<UTF16> U16FromU8(TextRange text) {
    return TranscodeU8ToU16(text);
}
inline AutoUString<UTF8> U8FromU16(U16TextRange text) {
    return TranscodeU16ToU8(text);
}

// Lenient code-page conversions.
AutoUString<UTF16> WindowsU8ToU16(TextRange text);
AutoUString<UTF8> WindowsU16ToU8(U16TextRange text);
AutoUString<UTF16> WindowsAnsiToU16(TextRange ansiText);
AutoUString<UTF8> WindowsU16ToAnsi(U16TextRange text);
AutoUString<UTF8> U8ToAnsi(TextRange text);
AutoUString<UTF8> AnsiToU8(TextRange ansiText);
inline AutoUString<UTF8> UTF8ToSystemCodePage(TextRange text) {
    return U8ToAnsi(text);
}
inline AutoUString<UTF8> SystemCodePageToUTF8(TextRange ansiText) {
    return AnsiToU8(ansiText);
}

// U8ToAnsi with a NUL after the text (not counted in its length).
AutoUString<UTF8> ToAnsiCString(TextRange text);
inline AutoUString<UTF8> ToAnsiString(TextRange text) {
    return ToAnsiCString(text);
}
// U8ToAnsi as a std::string: exception texts and console output.
std::string ToStdString(TextRange text);

// U16FromU8 with a terminator, for Windows calls that need one.
AutoUString<UTF16> U16CStringFromU8(TextRange text);
// Adds a terminator, or with `dropLast` removes the caller's final NUL unit instead.
AutoUString<UTF16> TerminatedU16Copy(AutoUString<UTF16> text, bool dropLast = false);
// The conversion to UTF-8 chosen by the source's encoding.
inline AutoUString<UTF8> ConvertToU8(U16TextRange text) {
    return U8FromU16(text);
}
inline AutoUString<UTF8> ConvertToU8Copy(TextRange text) {
    return AutoUString<UTF8>(text);
}

// The path of a module (null: the executable), cut at 260 units as on Windows.
AutoUString<UTF8> GetModuleFileText(win32::HMODULE module = nullptr);

// US-ASCII to UTF-8 or UTF-16; a byte above 0x7F throws InvalidTextEncoding.
AutoUString<UTF8> AsciiToU8(AsciiTextRange text);
AutoUString<UTF16> AsciiToU16(AsciiTextRange text);
