// Parses a header value as an unsigned 32-bit decimal number: spaces and tabs anywhere are
// skipped, any other byte or a value above 4294967295 makes it invalid. A valid value with at
// least one digit is stored in the target at the end; otherwise the target keeps what it had.
#pragma once

#include "foundation/streams/DataReceiver.h"

#include <cstdint>
#include <optional>

class IntegerMaker : public DataReceiver {
public:
    IntegerMaker() noexcept = default;
    // A maker without target only reports its Result.
    void Aim(std::uint32_t* target) noexcept { target_ = target; }

    void Start() override;
    void Receive(TextRange bytes) override;
    void End() override;

    // The value of the text so far, when it is a valid number.
    std::optional<std::uint32_t> Result() const noexcept;

private:
    std::uint32_t* target_ = nullptr;
    std::uint32_t value_ = 0;
    bool digitSeen_ = false;
    bool invalid_ = false;
};
