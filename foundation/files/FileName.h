// One path segment, validated: no control bytes and none of " * / : < > ? \ |, and not "." or
// "..". Bytes from 0x80 up and reserved device names are accepted.
#pragma once

#include "foundation/core/AutoUString.h"

class FileName {
public:
    // Longer texts than this give the empty name.
    static constexpr std::size_t MaximumLength = 256;

    FileName() = default;
    explicit FileName(TextRange text) { Assign(text); }

    // An empty or over-long text gives the empty name without an error; "." and "..":
    // IllegalFileNameReserved; a forbidden byte: IllegalFileName.
    void Assign(TextRange text);

    bool IsEmpty() const noexcept { return text_.IsEmpty(); }
    TextRange Text() const noexcept { return text_; }

private:
    AutoUString<UTF8> text_;
};

// Whether FileName::Assign refuses a byte.
bool IsIllegalFileNameByte(char byte) noexcept;
