// Base64 decoding that skips every byte outside the alphabet ('=', line breaks, blanks,
// anything else) and never rejects input; leftover bits at the end are dropped.
#pragma once

#include "foundation/streams/DataFilter.h"

#include <cstdint>

class Base64Decoder : public DataFilter {
public:
    void Filter(ConstByteWindow& input, ByteWindow& output) override;

private:
    std::uint32_t bits_ = 0;
    std::uint8_t pendingBits_ = 0;
};
