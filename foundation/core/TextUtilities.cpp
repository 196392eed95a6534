#include "foundation/core/TextUtilities.h"

#include "foundation/core/UStringBuilder.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename E>
AutoUString<E> Concatenate(UTextRange<E> first, UTextRange<E> second) {
    UStringBuilder<E> builder(first.Length() + second.Length());
    builder.Start();
    builder.Receive(first);
    builder.Receive(second);
    builder.End();
    return builder.TakeText();
}

// Naive search: the first occurrence of `pattern` at or after `from`, or `end` when none.
template <typename Unit>
const Unit* Find(const Unit* from, const Unit* end, const Unit* pattern, std::size_t length) {
    if (length == 0)
        return end;
    for (; static_cast<std::size_t>(end - from) >= length; ++from) {
        if (std::equal(pattern, pattern + length, from))
            return from;
    }
    return end;
}

unsigned char LowerAscii(char unit) noexcept {
    const auto byte = static_cast<unsigned char>(unit);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

} // namespace

bool TextEquals(TextRange a, TextRange b) noexcept {
    const std::size_t length = a.Length();
    return length == b.Length() && (length == 0 || std::memcmp(a.begin, b.begin, length) == 0);
}

bool TextLess(TextRange a, TextRange b) noexcept {
    const std::size_t lengthA = a.Length();
    const std::size_t lengthB = b.Length();
    if (lengthA == 0 || lengthB == 0)
        return lengthA < lengthB;
    const int order = std::memcmp(a.begin, b.begin, std::min(lengthA, lengthB));
    return order != 0 ? order < 0 : lengthA < lengthB;
}

bool EqualsIgnoringAsciiCase(TextRange a, TextRange b) noexcept {
    const std::size_t length = a.Length();
    if (length != b.Length())
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (LowerAscii(a.begin[i]) != LowerAscii(b.begin[i]))
            return false;
    }
    return true;
}

int CompareCStringWithText(const char* cString, TextRange text) noexcept {
    const std::size_t length = text.Length();
    if (!cString)
        cString = "";
    for (std::size_t i = 0;; ++i) {
        const auto c = static_cast<unsigned char>(cString[i]);
        if (i == length)
            return c;
        if (c == 0)
            return -1;
        const auto t = static_cast<unsigned char>(text.begin[i]);
        if (c != t)
            return c - t;
    }
}

AutoUString<UTF8> ConcatenateText(TextRange first, TextRange second) {
    return Concatenate(first, second);
}

AutoUString<UTF16> ConcatenateText(U16TextRange first, U16TextRange second) {
    return Concatenate(first, second);
}

std::vector<TextRange> SplitText(TextRange text, TextRange separator, bool trim, bool keepEmpty) {
    std::vector<TextRange> pieces;
    if (text.IsEmpty()) {
        if (keepEmpty)
            pieces.emplace_back(text.begin, text.begin);
        return pieces;
    }
    const std::size_t separatorLength = separator.Length();
    const char* position = text.begin;
    for (;;) {
        const char* found = Find(position, text.end, separator.begin, separatorLength);
        TextRange piece(position, found);
        if (trim)
            piece = TrimWhiteSpace(piece);
        if (!piece.IsEmpty() || keepEmpty)
            pieces.push_back(piece);
        if (found == text.end)
            return pieces;
        position = found + separatorLength;
    }
}

bool IsWhiteSpace(char unit) noexcept {
    return unit == '\t' || unit == '\n' || unit == '\r' || unit == ' ';
}

TextRange TrimLeadingWhiteSpace(TextRange text) noexcept {
    if (text.IsEmpty())
        return text;
    const char* first = text.begin;
    while (first != text.end && IsWhiteSpace(*first))
        ++first;
    return {first, text.end};
}

TextRange TrimWhiteSpace(TextRange text) noexcept {
    text = TrimLeadingWhiteSpace(text);
    if (text.IsEmpty())
        return text;
    const char* last = text.end;
    while (last != text.begin && IsWhiteSpace(last[-1]))
        --last;
    return {text.begin, last};
}

AutoUString<UTF16> ReplaceAllText(U16TextRange text, U16TextRange pattern,
                                  U16TextRange replacement) {
    if (pattern.IsEmpty() || text.IsEmpty())
        return AutoUString<UTF16>(text);
    const std::size_t patternLength = pattern.Length();
    UStringBuilder<UTF16> builder(256);
    builder.Start();
    const char16_t* position = text.begin;
    for (;;) {
        const char16_t* found = Find(position, text.end, pattern.begin, patternLength);
        builder.Receive({position, found});
        if (found == text.end)
            break;
        builder.Receive(replacement);
        position = found + patternLength;
    }
    builder.End();
    return builder.TakeText();
}
