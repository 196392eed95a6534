#include "documents/mime/MessageMaker.h"

void MessageMaker::Start(std::uint64_t offset) {
    headers_.SetTarget(*target_);
    atLineStart_ = true;
    inHeaders_ = true;
    current_ = &headers_;
    target_->Start(offset);
    headers_.Start(offset);
}

void MessageMaker::LineText(TextRange text) {
    current_->LineText(text);
    atLineStart_ = false;
}

void MessageMaker::LineEnd(StreamOffsets lineEnd, TextRange bytes) {
    if (atLineStart_ && inHeaders_) {
        headers_.End(lineEnd.begin);
        inHeaders_ = false;
        current_ = &target_->Body(lineEnd.end);
        current_->Start(lineEnd.end);
    } else {
        current_->LineEnd(lineEnd, bytes);
    }
    atLineStart_ = true;
}

void MessageMaker::End(std::uint64_t offset) {
    current_->End(offset);
    if (inHeaders_) {
        inHeaders_ = false;
        LineReceiver& body = target_->Body(offset);
        body.Start(offset);
        body.End(offset);
    }
    target_->End(offset);
}
