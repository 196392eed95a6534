#include "documents/mime/MultipartBoundaryMaker.h"

#include "documents/mime/InvalidMIMEData.h"

#include <cstring>

void MultipartBoundaryMaker::SetUp(TextRange boundary, MultipartBoundaryReceiver& target) {
    const std::size_t length = boundary.Length();
    if (length == 0 || length > MaximumBoundaryLength)
        throw InvalidMIMEData();
    std::memcpy(delimiter_, "--", 2);
    std::memcpy(delimiter_ + 2, boundary.begin, length);
    std::memcpy(delimiter_ + 2 + length, "--", 2);
    delimiterLength_ = length + 2;
    closeLength_ = length + 4;
    target_ = &target;
}

void MultipartBoundaryMaker::Start(std::uint64_t offset) {
    match_ = 0;
    line_ = Line::Undecided;
    lineStart_ = offset;
    lineEndPending_ = false;
    target_->Start(offset);
}

void MultipartBoundaryMaker::LineText(TextRange text) {
    const char* position = text.begin;
    const char* end = text.end;
    if (line_ == Line::Undecided) {
        while (position < end && match_ < closeLength_ && *position == delimiter_[match_]) {
            ++position;
            ++match_;
        }
        if (position == end && match_ < closeLength_)
            return;
        // A content line's matched bytes, this piece's among them, go out from the buffer.
        DecideLine();
    }
    // The rest of a delimiter line is dropped.
    if ((line_ == Line::Content || line_ == Line::Epilogue) && position < end)
        target_->Text(TextRange(position, end));
}

void MultipartBoundaryMaker::LineEnd(StreamOffsets lineEnd, TextRange bytes) {
    if (line_ == Line::Epilogue) {
        target_->EndOfLine(lineEnd, bytes);
        return;
    }
    if (line_ == Line::Undecided)
        DecideLine();
    if (line_ == Line::Content) {
        lineEndPending_ = true;
        pendingLineEnd_ = lineEnd;
        pendingBytes_ = bytes;
        line_ = Line::Undecided;
    } else {
        EndDelimiterLine(lineEnd.end);
    }
    match_ = 0;
    lineStart_ = lineEnd.end;
}

void MultipartBoundaryMaker::End(std::uint64_t offset) {
    if (line_ == Line::Undecided)
        DecideLine();
    if (line_ == Line::Delimiter || line_ == Line::CloseDelimiter)
        EndDelimiterLine(offset);
    target_->End(offset);
}

void MultipartBoundaryMaker::DecideLine() {
    if (match_ == closeLength_)
        line_ = Line::CloseDelimiter;
    else if (match_ >= delimiterLength_)
        line_ = Line::Delimiter;
    else {
        line_ = Line::Content;
        ReleaseAsContent();
    }
}

void MultipartBoundaryMaker::ReleaseAsContent() {
    if (lineEndPending_) {
        lineEndPending_ = false;
        target_->EndOfLine(pendingLineEnd_, pendingBytes_);
    }
    if (match_ != 0)
        target_->Text(TextRange(delimiter_, delimiter_ + match_));
}

void MultipartBoundaryMaker::EndDelimiterLine(std::uint64_t end) {
    const StreamOffsets range{lineEndPending_ ? pendingLineEnd_.begin : lineStart_, end};
    lineEndPending_ = false;
    if (line_ == Line::CloseDelimiter) {
        line_ = Line::Epilogue;
        target_->CloseBoundary(range);
    } else {
        line_ = Line::Undecided;
        target_->Boundary(range);
    }
}
