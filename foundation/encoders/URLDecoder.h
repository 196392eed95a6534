// Percent decoding that never rejects input: an incomplete or malformed escape stays in the
// output exactly as it was written ('%G1', a lone '%', a final '%4').
#pragma once

#include "foundation/streams/DataFilter.h"

#include <cstdint>

class URLDecoder : public DataFilter {
public:
    void Filter(ConstByteWindow& input, ByteWindow& output) override;
    bool IsComplete() override { return state_ == plain; }
    void Finish(ByteWindow& output) override;

private:
    enum : std::int32_t { plain = 0, afterPercent = 1, afterDigit = 2, digitToWrite = 3 };

    std::int32_t state_ = plain;
    char held_ = 0; // the first hex digit of an escape
};
