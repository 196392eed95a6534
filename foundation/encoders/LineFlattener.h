// Joins line events back into one byte stream, writing a separator for every line end, or the
// line ends as they arrived.
#pragma once

#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/LineReceiver.h"

class LineFlattener : public LineReceiver {
public:
    // The separator is not copied; it must outlive the stream.
    void SetTarget(TextRange separator, DataReceiver& target) noexcept {
        separator_ = separator;
        keepLineEnds_ = false;
        target_ = &target;
    }
    // Every line end as it arrived, so the stream comes out byte for byte as it went in.
    void SetTargetKeepingLineEnds(DataReceiver& target) noexcept {
        separator_ = {};
        keepLineEnds_ = true;
        target_ = &target;
    }

    void Start(std::uint64_t) override { target_->Start(); }
    void LineText(TextRange text) override { target_->Receive(text); }
    void LineEnd(StreamOffsets, TextRange bytes) override {
        target_->Receive(keepLineEnds_ ? bytes : separator_);
    }
    void End(std::uint64_t) override {
        DataReceiver* target = target_;
        target_ = nullptr;
        target->End();
    }

private:
    TextRange separator_;
    bool keepLineEnds_ = false;
    DataReceiver* target_ = nullptr;
};
