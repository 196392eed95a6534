// Small text operations shared by the whole program: comparison, concatenation, splitting,
// trimming and replacement. Every result string is new; ranges point into their inputs.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/TextRange.h"

#include <vector>

// Two empty texts are equal whatever their pointers.
bool TextEquals(TextRange a, TextRange b) noexcept;
// Byte order: the empty text first, then memcmp over the shorter length, then the shorter first.
bool TextLess(TextRange a, TextRange b) noexcept;
// Equal after mapping ASCII capitals onto small letters; other bytes compare unchanged.
bool EqualsIgnoringAsciiCase(TextRange a, TextRange b) noexcept;
// strcmp-like: 0 on a full match, -1 when the C string ends first, else the difference of the
// first differing bytes (unsigned), or the C string's next byte when the range ends first.
int CompareCStringWithText(const char* cString, TextRange text) noexcept;

AutoUString<UTF8> ConcatenateText(TextRange first, TextRange second);
AutoUString<UTF16> ConcatenateText(U16TextRange first, U16TextRange second);

// Splits at each occurrence of `separator`. With `trim`, pieces lose surrounding white space;
// empty pieces are kept only with `keepEmpty`.
std::vector<TextRange> SplitText(TextRange text, TextRange separator, bool trim, bool keepEmpty);

// White space is exactly TAB, LF, CR and space.
bool IsWhiteSpace(char unit) noexcept;
TextRange TrimWhiteSpace(TextRange text) noexcept;
TextRange TrimLeadingWhiteSpace(TextRange text) noexcept;

// Every non-overlapping occurrence of `pattern`, left to right, replaced by `replacement`.
AutoUString<UTF16> ReplaceAllText(U16TextRange text, U16TextRange pattern,
                                  U16TextRange replacement);
