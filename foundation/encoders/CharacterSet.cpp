#include "foundation/encoders/CharacterSet.h"

// Each set is constant-initialised, so first use costs nothing and no thread can see it
// half-built.
const CharacterSet& LetterCharacters() noexcept {
    static constexpr CharacterSet set("", "A-Za-z");
    return set;
}

const CharacterSet& IdentifierCharacters() noexcept {
    static constexpr CharacterSet set("_", "0-9A-Za-z");
    return set;
}

const CharacterSet& HexDigitCharacters() noexcept {
    static constexpr CharacterSet set("", "0-9A-Fa-f");
    return set;
}

const CharacterSet& DecimalDigitCharacters() noexcept {
    static constexpr CharacterSet set("", "0-9");
    return set;
}

const CharacterSet& BlankCharacters() noexcept {
    static constexpr CharacterSet set("\t ");
    return set;
}

const CharacterSet& WhiteSpaceCharacters() noexcept {
    static constexpr CharacterSet set("\t\n\r ");
    return set;
}
