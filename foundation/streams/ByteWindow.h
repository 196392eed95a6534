// A window over a buffer that a stage fills (output) or consumes (input): only the position
// moves, so [origin, position) is what was produced or consumed and [position, end) is the room
// or the input left.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstddef>

template <typename Byte>
struct BasicByteWindow {
    Byte* position = nullptr;
    Byte* end = nullptr;
    Byte* origin = nullptr;

    constexpr BasicByteWindow() noexcept = default;
    constexpr BasicByteWindow(Byte* first, Byte* last) noexcept
        : position(first), end(last), origin(first) {}

    constexpr std::size_t Room() const noexcept {
        return end > position ? static_cast<std::size_t>(end - position) : 0;
    }
    constexpr bool IsFull() const noexcept { return !(end > position); }
    // What the stage produced or consumed so far.
    constexpr TextRange Done() const noexcept { return TextRange(origin, position); }
    // What is left to consume of an input window.
    constexpr TextRange Rest() const noexcept { return TextRange(position, end); }
};

// An output window: room to fill.
using ByteWindow = BasicByteWindow<char>;
// An input window: bytes to consume.
using ConstByteWindow = BasicByteWindow<const char>;

inline ConstByteWindow InputWindow(TextRange bytes) noexcept {
    return bytes.IsEmpty() ? ConstByteWindow() : ConstByteWindow(bytes.begin, bytes.end);
}
