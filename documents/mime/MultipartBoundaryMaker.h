// Recognises the delimiter lines of a multipart body fed line by line: a line that begins with
// "--" and the boundary is a delimiter line whatever follows, the close delimiter when "--"
// follows the boundary. Matching runs byte by byte over the pieces as they arrive; no line is
// assembled. Only the matched bytes of the current line (they are the delimiter's own) and one
// pending line break are held until the line shows what it is: a content line gets them back in
// order, a delimiter line swallows them. After the close delimiter nothing is compared.
//
// Every multipart reader recognises delimiters through this one class.
#pragma once

#include "documents/mime/MultipartBoundaryReceiver.h"
#include "foundation/streams/LineReceiver.h"

#include <cstddef>
#include <cstdint>

class MultipartBoundaryMaker : public LineReceiver {
public:
    // RFC 2046: a boundary has 1 to 70 bytes.
    static constexpr std::size_t MaximumBoundaryLength = 70;

    // Copies the boundary. InvalidMIMEData for an empty boundary or one over 70 bytes: the first
    // would make every line beginning "--" a delimiter, the second is no MIME boundary.
    void SetUp(TextRange boundary, MultipartBoundaryReceiver& target);

    void Start(std::uint64_t offset) override;
    void LineText(TextRange text) override;
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override;
    void End(std::uint64_t offset) override;

private:
    enum class Line : std::uint8_t { Undecided, Content, Delimiter, CloseDelimiter, Epilogue };

    // Decides the line once `match_` bytes matched and no more can; a content line gets the
    // pending line break and the bytes matched so far.
    void DecideLine();
    void ReleaseAsContent();
    // The delimiter line ends at `end` (after its line break, or at the end of the data).
    void EndDelimiterLine(std::uint64_t end);

    MultipartBoundaryReceiver* target_ = nullptr;
    // "--", the boundary, "--".
    char delimiter_[MaximumBoundaryLength + 4] = {};
    std::size_t closeLength_ = 0;
    std::size_t delimiterLength_ = 0;
    std::size_t match_ = 0;
    Line line_ = Line::Undecided;
    std::uint64_t lineStart_ = 0;
    bool lineEndPending_ = false;
    StreamOffsets pendingLineEnd_;
    TextRange pendingBytes_;
};
