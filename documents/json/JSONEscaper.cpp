#include "documents/json/JSONEscaper.h"

#include "foundation/encoders/HexDigits.h"

#include <array>

namespace {

// For each byte: 0 when it is written as it is, else the letter after the backslash ('u' for the
// six-byte form).
constexpr std::array<char, 256> MakeEscapeTable() noexcept {
    std::array<char, 256> table{};
    for (unsigned byte = 0; byte < 0x20; ++byte)
        table[byte] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    table['\''] = 'u';
    table['/'] = 'u';
    table[0x7F] = 'u';
    return table;
}

constexpr std::array<char, 256> EscapeTable = MakeEscapeTable();

char EscapeLetter(char byte) noexcept {
    return EscapeTable[static_cast<unsigned char>(byte)];
}

} // namespace

void JSONEscaper::Receive(TextRange text) {
    const char* position = text.begin;
    const char* end = text.end;
    while (position < end) {
        const char* run = position;
        while (position < end && EscapeLetter(*position) == 0)
            ++position;
        if (position != run)
            target_->Receive(TextRange(run, position));
        if (position == end)
            break;
        const char letter = EscapeLetter(*position);
        const auto byte = static_cast<unsigned char>(*position++);
        char escape[6] = {
            '\\', letter, '0', '0', HexDigitCharacter(byte >> 4), HexDigitCharacter(byte)};
        target_->Receive(TextRange(escape, escape + (letter == 'u' ? 6 : 2)));
    }
}
