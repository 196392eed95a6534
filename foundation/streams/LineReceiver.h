// The line-oriented push side, fed by LineMaker: the text of the current line in one or more
// pieces (never holding CR or LF), then LineEnd with the stream offsets of its 1 or 2 line-end
// bytes, and End with the total number of bytes seen.
// Holds LineReceiver and StreamOffsets.
#pragma once

#include "foundation/core/TextRange.h"

#include <cstdint>

// Stream offsets [begin, end), counted from Start.
struct StreamOffsets {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    friend bool operator==(const StreamOffsets&, const StreamOffsets&) = default;
};

class LineReceiver {
public:
    virtual ~LineReceiver() = default;
    virtual void Start() {}
    virtual void LineText(TextRange text) { static_cast<void>(text); }
    virtual void LineEnd(StreamOffsets lineEnd) { static_cast<void>(lineEnd); }
    virtual void End(std::uint64_t total) { static_cast<void>(total); }
};
