// The events of a multipart body as MultipartBoundaryMaker recognises them: the lines between
// delimiters (preamble, parts, epilogue) and each delimiter line. The line break before a
// delimiter line belongs to the delimiter, so the last line of a part reaches Text but its line
// break never reaches EndOfLine.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/LineReceiver.h"

#include <cstdint>

class MultipartBoundaryReceiver {
public:
    virtual ~MultipartBoundaryReceiver() = default;
    virtual void Start(std::uint64_t offset) { static_cast<void>(offset); }
    // A piece of a line that is not a delimiter line.
    virtual void Text(TextRange piece) { static_cast<void>(piece); }
    // The line break of such a line, with its bytes (see LineReceiver::LineEnd).
    virtual void EndOfLine(StreamOffsets lineEnd, TextRange bytes) {
        static_cast<void>(lineEnd);
        static_cast<void>(bytes);
    }
    // A delimiter line: `range` runs from the start of the line break before it (or of the line,
    // when it follows another delimiter or begins the body) to the end of its own line break.
    virtual void Boundary(StreamOffsets range) { static_cast<void>(range); }
    // The close delimiter line, with the same range; everything after it is epilogue.
    virtual void CloseBoundary(StreamOffsets range) { static_cast<void>(range); }
    virtual void End(std::uint64_t offset) { static_cast<void>(offset); }
};
