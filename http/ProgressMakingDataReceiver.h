// Passes a stream on and tells a ProgressReceiver the fraction of an expected total that has
// passed: 0 at Start, then after every Receive.
#pragma once

#include "foundation/streams/DataReceiver.h"
#include "http/HTTPRequestSettings.h"

#include <cstdint>

class ProgressMakingDataReceiver : public DataReceiver {
public:
    void SetTargets(DataReceiver& target, ProgressReceiver& progress,
                    std::uint64_t total) noexcept {
        target_ = &target;
        progress_ = &progress;
        total_ = total;
    }

    void Start() override {
        done_ = 0;
        target_->Start();
        progress_->Progress(0.0);
    }
    void Receive(TextRange bytes) override {
        target_->Receive(bytes);
        done_ += bytes.Length();
        // An empty stream is complete at once.
        progress_->Progress(total_ == 0 ? 1.0
                                        : static_cast<double>(done_) / static_cast<double>(total_));
    }
    void End() override { target_->End(); }

private:
    DataReceiver* target_ = nullptr;
    ProgressReceiver* progress_ = nullptr;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
};
