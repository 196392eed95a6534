// Joins line events back into one byte stream, writing a separator for every line end.
#pragma once

#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/LineReceiver.h"

class LineFlattener : public LineReceiver {
public:
    // The separator is not copied; it must outlive the stream.
    void SetTarget(TextRange separator, DataReceiver& target) noexcept {
        separator_ = separator;
        target_ = &target;
    }

    void Start(std::uint64_t) override { target_->Start(); }
    void LineText(TextRange text) override { target_->Receive(text); }
    void LineEnd(StreamOffsets) override { target_->Receive(separator_); }
    void End(std::uint64_t) override {
        DataReceiver* target = target_;
        target_ = nullptr;
        target->End();
    }

private:
    TextRange separator_;
    DataReceiver* target_ = nullptr;
};
