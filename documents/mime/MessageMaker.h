// Splits a MIME message, fed line by line, into its header block (unfolded by a HeaderMaker)
// and its body: the first empty line ends the header block and is passed to nobody; the body's
// lines go to the receiver that the target gives. Start may be called again for the next message.
#pragma once

#include "documents/mime/HeaderMaker.h"
#include "documents/mime/MessageReceiver.h"
#include "foundation/streams/LineReceiver.h"

class MessageMaker : public LineReceiver {
public:
    MessageMaker() noexcept = default;
    explicit MessageMaker(MessageReceiver& target) noexcept : target_(&target) {}
    void SetTarget(MessageReceiver& target) noexcept { target_ = &target; }

    void Start(std::uint64_t offset) override;
    void LineText(TextRange text) override;
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override;
    // A message without an empty line gets an empty body that starts and ends here.
    void End(std::uint64_t offset) override;

private:
    MessageReceiver* target_ = nullptr;
    HeaderMaker headers_;
    // The header maker, then the body's receiver.
    LineReceiver* current_ = &headers_;
    bool atLineStart_ = true;
    bool inHeaders_ = true;
};
