// Turns a byte stream, in pieces of any size, into line events. CR LF and LF CR are each one
// line end, CR CR and LF LF two, also when the pair is split between two pieces. Lines are
// reported as ranges into the caller's bytes; nothing is copied or allocated.
#pragma once

#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/LineReceiver.h"

#include <cstdint>

class LineMaker : public DataReceiver {
public:
    LineMaker() noexcept = default;
    explicit LineMaker(LineReceiver& target) noexcept : target_(&target) {}
    void SetTarget(LineReceiver& target) noexcept { target_ = &target; }

    void Start() override;
    void Receive(TextRange bytes) override;
    void End() override;

private:
    LineReceiver* target_ = nullptr;
    std::uint64_t offset_ = 0;
    // A CR or LF already taken whose line end waits for the next byte.
    char pending_ = 0;
};
