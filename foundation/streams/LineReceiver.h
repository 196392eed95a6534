// The line-oriented push side, fed by LineMaker: Start with the stream offset where the lines
// begin (0 from a LineMaker; a nested message or part starts further on), the text of the current
// line in one or more pieces (never holding CR or LF), then LineEnd with the stream offsets of its
// 1 or 2 line-end bytes and those bytes as they arrived, and End with the offset where the lines
// end.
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
    virtual void Start(std::uint64_t offset) { static_cast<void>(offset); }
    virtual void LineText(TextRange text) { static_cast<void>(text); }
    // `bytes` is "\r\n", "\n\r", "\r" or "\n", static text that may be kept: a stage that must
    // give the data back unchanged (a binary part) writes these, not a separator of its own.
    virtual void LineEnd(StreamOffsets lineEnd, TextRange bytes) {
        static_cast<void>(lineEnd);
        static_cast<void>(bytes);
    }
    virtual void End(std::uint64_t total) { static_cast<void>(total); }
};
