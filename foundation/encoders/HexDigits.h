// Single hexadecimal digits, and the failure of hexadecimal input.
#pragma once

#include "foundation/core/DebuggableException.h"

// A byte outside HexDigitCharacters in hexadecimal input, or an odd number of digits.
class InvalidHexDigit : public DebuggableException {};

// No validation: callers check with HexDigitCharacters first.
constexpr unsigned HexDigitValue(char digit) noexcept {
    auto byte = static_cast<unsigned char>(digit);
    return byte > '9' ? static_cast<unsigned>((byte | 0x20) - 'a' + 10)
                      : static_cast<unsigned>(byte - '0');
}

// 0-15 to '0'-'9', 'a'-'f'.
constexpr char HexDigitCharacter(unsigned value) noexcept {
    return "0123456789abcdef"[value & 0x0F];
}
