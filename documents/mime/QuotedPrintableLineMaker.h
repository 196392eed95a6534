// Decodes quoted-printable (RFC 2045) line by line: "=" and two hexadecimal digits (either case)
// become the byte they give, a line ending in "=" joins the next one (a soft line break), and
// the blanks at the end of a line are removed. An escape that is not complete stays as it is.
// Lines may arrive in pieces of any size: an escape begun at the end of a piece and the blanks at
// the end of a piece are held until the next piece or the line end shows what they are.
#pragma once

#include "foundation/streams/LineReceiver.h"

#include <cstddef>
#include <cstdint>

class QuotedPrintableLineMaker : public LineReceiver {
public:
    // Blanks held at the end of a piece; a longer run loses its excess (encoded lines are at most
    // 76 bytes long).
    static constexpr std::size_t BlankCapacity = 80;

    void SetTarget(LineReceiver& target) noexcept { target_ = &target; }

    void Start(std::uint64_t offset) override;
    void LineText(TextRange text) override;
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override;
    void End(std::uint64_t offset) override;

private:
    // Settles a held escape with the first bytes of `text`; returns what is left of the text.
    TextRange CompleteEscape(TextRange text);
    // Decodes the escapes of a text that holds no incomplete one at its end.
    void Decode(TextRange text);
    void ReleaseEscape();
    void HoldBlanks(TextRange blanks) noexcept;

    LineReceiver* target_ = nullptr;
    char escape_[3] = {};
    std::size_t escapeLength_ = 0;
    char blanks_[BlankCapacity] = {};
    std::size_t blankLength_ = 0;
};
