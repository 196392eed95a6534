// Appends a stream to a byte vector. End forgets the target, so each stream needs it set anew.
#pragma once

#include "foundation/streams/DataReceiver.h"

#include <cstdint>
#include <vector>

class VectorAppender : public DataReceiver {
public:
    VectorAppender() noexcept = default;
    explicit VectorAppender(std::vector<std::uint8_t>& target) noexcept : target_(&target) {}
    void SetTarget(std::vector<std::uint8_t>& target) noexcept { target_ = &target; }
    bool HasTarget() const noexcept { return target_ != nullptr; }

    void Receive(TextRange bytes) override {
        if (!bytes.IsEmpty())
            target_->insert(target_->end(), reinterpret_cast<const std::uint8_t*>(bytes.begin),
                            reinterpret_cast<const std::uint8_t*>(bytes.end));
    }
    void End() override { target_ = nullptr; }

private:
    std::vector<std::uint8_t>* target_ = nullptr;
};
