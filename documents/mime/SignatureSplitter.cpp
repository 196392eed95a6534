#include "documents/mime/SignatureSplitter.h"

#include <cstring>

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
    digestLength_ = 0;
    digests_->Start();
    content_->Start(offset);
}

void SignatureSplitter::LineText(TextRange text) {
    if (!inContent_) {
        signatures_->LineText(text);
        return;
    }
    Digest(text);
    content_->LineText(text);
}

void SignatureSplitter::LineEnd(StreamOffsets lineEnd, TextRange bytes) {
    if (!inContent_) {
        signatures_->LineEnd(lineEnd, bytes);
        return;
    }
    Digest(TextRange("\r\n"));
    content_->LineEnd(lineEnd, bytes);
}

void SignatureSplitter::End(std::uint64_t offset) {
    if (!inContent_) {
        signatures_->End(offset);
        return;
    }
    inContent_ = false;
    contentEnd_ = offset;
    FlushDigest();
    digests_->End();
    content_->End(offset);
}

void SignatureSplitter::Digest(TextRange bytes) {
    const std::size_t length = bytes.Length();
    if (length > DigestBufferSize - digestLength_) {
        FlushDigest();
        if (length >= DigestBufferSize) {
            digests_->Receive(bytes);
            return;
        }
    }
    if (length != 0)
        std::memcpy(digestBuffer_ + digestLength_, bytes.begin, length);
    digestLength_ += length;
}

void SignatureSplitter::FlushDigest() {
    if (digestLength_ != 0)
        digests_->Receive(TextRange(digestBuffer_, digestBuffer_ + digestLength_));
    digestLength_ = 0;
}
