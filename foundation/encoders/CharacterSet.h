// A set of byte values as 256 bits, and the named sets that parsers and encoders share.
#pragma once

#include <cstdint>
#include <string_view>

class CharacterSet {
public:
    constexpr CharacterSet() noexcept = default;
    // Every byte of `members`, plus every byte of each inclusive "a-z"-style range in `ranges`
    // (taken three bytes at a time).
    constexpr CharacterSet(std::string_view members, std::string_view ranges = {}) noexcept {
        for (char c : members)
            Add(static_cast<unsigned char>(c));
        for (std::size_t i = 0; i + 2 < ranges.size(); i += 3)
            for (unsigned b = static_cast<unsigned char>(ranges[i]);
                 b <= static_cast<unsigned char>(ranges[i + 2]); ++b)
                Add(static_cast<unsigned char>(b));
    }

    constexpr void Add(unsigned char byte) noexcept { words_[byte / 32] |= 1u << (byte % 32); }
    constexpr void Remove(unsigned char byte) noexcept {
        words_[byte / 32] &= ~(1u << (byte % 32));
    }
    constexpr bool Contains(unsigned char byte) const noexcept {
        return (words_[byte / 32] >> (byte % 32)) & 1u;
    }
    constexpr bool Contains(char byte) const noexcept {
        return Contains(static_cast<unsigned char>(byte));
    }

private:
    std::uint32_t words_[8] = {};
};

// A-Z, a-z.
const CharacterSet& LetterCharacters() noexcept;
// 0-9, A-Z, a-z, '_'.
const CharacterSet& IdentifierCharacters() noexcept;
// 0-9, A-F, a-f.
const CharacterSet& HexDigitCharacters() noexcept;
// 0-9.
const CharacterSet& DecimalDigitCharacters() noexcept;
// TAB, space.
const CharacterSet& BlankCharacters() noexcept;
// TAB, LF, CR, space.
const CharacterSet& WhiteSpaceCharacters() noexcept;
