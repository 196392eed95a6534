// Collects a stream into a std::string: Start empties the target, Receive appends.
#pragma once

#include "foundation/streams/DataReceiver.h"

#include <string>

class StringReceiver : public DataReceiver {
public:
    StringReceiver() noexcept = default;
    explicit StringReceiver(std::string& target) noexcept : target_(&target) {}
    void SetTarget(std::string& target) noexcept { target_ = &target; }

    void Start() override { target_->clear(); }
    void Receive(TextRange bytes) override {
        if (!bytes.IsEmpty())
            target_->append(bytes.begin, bytes.Length());
    }

private:
    std::string* target_ = nullptr;
};
