#include "documents/mime/SignatureSplitter.h"

void SignatureSplitter::SetUp(LineReceiver& content, DataReceiver& digests,
                              LineReceiver& signatures) noexcept {
    content_ = &content;
    digests_ = &digests;
    signatures_ = &signatures;
    inContent_ = true;
}

void SignatureSplitter::Start(std::uint64_t offset) {
    if (!inContent_) {
        signatures_->Start(offset);
        return;
    }
    contentStart_ = offset;
    digests_->Start();
    content_->Start(offset);
}

void SignatureSplitter::LineText(TextRange text) {
    if (!inContent_) {
        signatures_->LineText(text);
        return;
    }
    digests_->Receive(text);
    content_->LineText(text);
}

void SignatureSplitter::LineEnd(StreamOffsets lineEnd, TextRange bytes) {
    if (!inContent_) {
        signatures_->LineEnd(lineEnd, bytes);
        return;
    }
    digests_->Receive(TextRange("\r\n"));
    content_->LineEnd(lineEnd, bytes);
}

void SignatureSplitter::End(std::uint64_t offset) {
    if (!inContent_) {
        signatures_->End(offset);
        return;
    }
    inContent_ = false;
    contentEnd_ = offset;
    digests_->End();
    content_->End(offset);
}
