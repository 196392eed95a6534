// Small operations on byte ranges and windows shared by every stage.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/ByteWindow.h"

#include <cstddef>
#include <cstring>
#include <string>

// Copies min(source length, room) bytes; advances the destination's position and the source's
// begin by that count, which it returns.
inline std::size_t FillWindow(ByteWindow& destination, TextRange& source) noexcept {
    std::size_t count = source.Length();
    if (count > destination.Room())
        count = destination.Room();
    if (count != 0) {
        std::memcpy(destination.position, source.begin, count);
        destination.position += count;
        source.begin += count;
    }
    return count;
}

// The same transfer named from the source side.
inline std::size_t DrainInto(TextRange& source, ByteWindow& destination) noexcept {
    return FillWindow(destination, source);
}

// Copies as much of an input window as the output window takes, advancing both.
inline std::size_t FillWindow(ByteWindow& destination, ConstByteWindow& source) noexcept {
    TextRange rest = source.Rest();
    std::size_t count = FillWindow(destination, rest);
    source.position += count;
    return count;
}

inline bool TextContainsByte(TextRange text, char byte) noexcept {
    return !text.IsEmpty() && std::memchr(text.begin, byte, text.Length()) != nullptr;
}

// An empty prefix always matches.
inline bool TextStartsWith(TextRange text, TextRange prefix) noexcept {
    std::size_t length = prefix.Length();
    return length == 0 ||
           (text.Length() >= length && std::memcmp(text.begin, prefix.begin, length) == 0);
}

// A null begin gives the empty string.
inline std::string CopyToStdString(TextRange text) {
    return text.IsEmpty() ? std::string() : std::string(text.begin, text.Length());
}

// Byte-wise equality; two empty ranges are equal.
inline bool RangesEqual(TextRange a, TextRange b) noexcept {
    std::size_t length = a.Length();
    return length == b.Length() && (length == 0 || std::memcmp(a.begin, b.begin, length) == 0);
}
