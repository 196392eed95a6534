#include "documents/mime/SignatureRemover.h"

void SignatureRemover::Start(std::uint64_t offset) {
    if (!firstPartPending_)
        return;
    firstPartStart_ = offset;
    target_->Start(offset);
}

void SignatureRemover::LineText(TextRange text) {
    if (firstPartPending_)
        target_->LineText(text);
}

void SignatureRemover::LineEnd(StreamOffsets lineEnd, TextRange bytes) {
    if (firstPartPending_)
        target_->LineEnd(lineEnd, bytes);
}

void SignatureRemover::End(std::uint64_t offset) {
    if (!firstPartPending_)
        return;
    firstPartPending_ = false;
    firstPartEnd_ = offset;
    target_->End(offset);
}
