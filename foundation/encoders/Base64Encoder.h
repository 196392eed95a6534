// RFC 4648 base64 with the standard alphabet, without line breaks; Finish writes the last
// character and the '=' padding.
#pragma once

#include "foundation/streams/DataFilter.h"

#include <cstdint>

class Base64Encoder : public DataFilter {
public:
    void Filter(ConstByteWindow& input, ByteWindow& output) override;
    bool IsComplete() override { return pendingBits_ == 0; }
    void Finish(ByteWindow& output) override;

private:
    std::uint32_t bits_ = 0;
    std::uint8_t pendingBits_ = 0;
};
