// Feeds the lines of every part of a multipart body to one line receiver, framing each part with
// Start (just after its delimiter line) and End (where the line break before the next delimiter
// begins); the preamble and the epilogue are dropped. Used where each part is read as a message
// by a MessageMaker.
#pragma once

#include "documents/mime/MultipartMaker.h"
#include "foundation/streams/LineReceiver.h"

class MultipartSplitter : public LineReceiver {
public:
    MultipartSplitter() noexcept = default;
    MultipartSplitter(TextRange boundary, LineReceiver& target) { SetUp(boundary, target); }
    // InvalidMIMEData for a boundary no delimiter can be made of.
    void SetUp(TextRange boundary, LineReceiver& target);

    void Start(std::uint64_t offset) override { lines_->Start(offset); }
    void LineText(TextRange text) override { lines_->LineText(text); }
    void LineEnd(StreamOffsets lineEnd, TextRange bytes) override {
        lines_->LineEnd(lineEnd, bytes);
    }
    void End(std::uint64_t offset) override { lines_->End(offset); }

private:
    // Every part to the one target.
    class OneTarget : public MultipartReceiver {
    public:
        LineReceiver* target = nullptr;
        LineReceiver& Part(std::uint64_t) override { return *target; }
    };

    OneTarget parts_;
    MultipartMaker maker_;
    LineReceiver* lines_ = &IgnoreLineReceiver::Instance();
};
