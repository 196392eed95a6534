// Passes the first part a MultipartSplitter gives it to a message maker and drops every later
// one: the signed content of a multipart/signed body read without its signatures.
#pragma once

#include "documents/mime/MessageMaker.h"
#include "foundation/streams/LineReceiver.h"

#include <cstdint>

class SignatureRemover : public LineReceiver {
public:
    explicit SignatureRemover(MessageMaker& target) noexcept : target_(&target) {}

    void Start(std::uint64_t offset) override;
    void LineText(TextRange text) override;
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override;
    void End(std::uint64_t offset) override;

    // Where the first part began and ended; meaningful once it has ended.
    std::uint64_t FirstPartStart() const noexcept { return firstPartStart_; }
    std::uint64_t FirstPartEnd() const noexcept { return firstPartEnd_; }

private:
    MessageMaker* target_;
    std::uint64_t firstPartStart_ = 0;
    std::uint64_t firstPartEnd_ = 0;
    bool firstPartPending_ = true;
};
