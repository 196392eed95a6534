// A non-owning span of code units {begin, end}. Every text and byte span crosses the library's
// interfaces as one. A range whose end is not above its begin (a reversed range, or the null
// range) reads as empty.
#pragma once

#include "foundation/core/EncodingTags.h"

#include <cstddef>
#include <string>
#include <string_view>

template <typename E>
struct UTextRange {
    using Unit = typename E::Unit;

    const Unit* begin = nullptr;
    const Unit* end = nullptr;

    constexpr UTextRange() noexcept = default;
    constexpr UTextRange(const Unit* first, const Unit* last) noexcept : begin(first), end(last) {}
    // A NUL-terminated C string up to its terminator; a null pointer gives the null range.
    constexpr UTextRange(const Unit* cString) noexcept
        : begin(cString),
          end(cString ? cString + std::char_traits<Unit>::length(cString) : nullptr) {}
    constexpr UTextRange(std::basic_string_view<Unit> view) noexcept
        : begin(view.data()), end(view.data() + view.size()) {}
    UTextRange(const std::basic_string<Unit>& text) noexcept
        : begin(text.data()), end(text.data() + text.size()) {}

    constexpr std::size_t Length() const noexcept {
        return end > begin ? static_cast<std::size_t>(end - begin) : 0;
    }
    constexpr bool IsEmpty() const noexcept { return !(end > begin); }
    constexpr std::basic_string_view<Unit> View() const noexcept {
        return IsEmpty() ? std::basic_string_view<Unit>()
                         : std::basic_string_view<Unit>(begin, Length());
    }
};

using TextRange = UTextRange<UTF8>;
using U16TextRange = UTextRange<UTF16>;
using AsciiTextRange = UTextRange<USAscii>;
