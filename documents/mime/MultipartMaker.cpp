#include "documents/mime/MultipartMaker.h"

LineReceiver& MultipartMaker::SetUp(TextRange boundary, MultipartReceiver& target) {
    boundaries_.SetUp(boundary, *this);
    target_ = &target;
    return boundaries_;
}

void MultipartMaker::Start(std::uint64_t offset) {
    partOpen_ = false;
    target_->Start();
    current_ = &IgnoreLineReceiver::Instance();
    current_->Start(offset);
}

void MultipartMaker::Text(TextRange piece) {
    current_->LineText(piece);
}

void MultipartMaker::EndOfLine(StreamOffsets lineEnd, TextRange bytes) {
    current_->LineEnd(lineEnd, bytes);
}

void MultipartMaker::Boundary(StreamOffsets range) {
    EndCurrent(range.begin);
    current_ = &target_->Part(range.end);
    partOpen_ = true;
    current_->Start(range.end);
}

void MultipartMaker::CloseBoundary(StreamOffsets range) {
    EndCurrent(range.begin);
    current_ = &IgnoreLineReceiver::Instance();
    current_->Start(range.end);
}

void MultipartMaker::End(std::uint64_t offset) {
    EndCurrent(offset);
    target_->End(offset);
}

void MultipartMaker::EndCurrent(std::uint64_t offset) {
    LineReceiver* current = current_;
    current_ = &IgnoreLineReceiver::Instance();
    current->End(offset);
    if (partOpen_) {
        partOpen_ = false;
        target_->EndPart(offset);
    }
}
