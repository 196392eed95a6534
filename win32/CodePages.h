// Code-page conversions as MultiByteToWideChar and WideCharToMultiByte perform them.
// UTF-16 is char16_t. The machine's ANSI code page is UTF-8 (65001), so CP_ACP and CP_UTF8
// behave alike. Ill-formed input fails with ERROR_NO_UNICODE_TRANSLATION when the caller asks
// for validation (MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS) and otherwise becomes U+FFFD,
// one per maximal ill-formed subsequence.
#pragma once

#include "win32/Types.h"

#include <cstdint>

namespace win32 {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr std::uint32_t MB_ERR_INVALID_CHARS = 0x08;
inline constexpr std::uint32_t WC_ERR_INVALID_CHARS = 0x80;

// The code page that CP_ACP stands for on this machine.
UINT GetACP() noexcept;

// sourceLength -1 means a NUL-terminated source, terminator included. A destinationLength of 0
// asks for the size only. Returns the count written (or needed), or 0 with the last error set:
// ERROR_INVALID_PARAMETER, ERROR_INVALID_FLAGS, ERROR_INSUFFICIENT_BUFFER or
// ERROR_NO_UNICODE_TRANSLATION.
int MultiByteToWideChar(UINT codePage, std::uint32_t flags, const char* source, int sourceLength,
                        char16_t* destination, int destinationLength) noexcept;

// As above in the other direction. A UTF-8 target admits no default character: both default
// arguments must be null.
int WideCharToMultiByte(UINT codePage, std::uint32_t flags, const char16_t* source,
                        int sourceLength, char* destination, int destinationLength,
                        const char* defaultChar = nullptr,
                        bool* usedDefaultChar = nullptr) noexcept;

} // namespace win32
