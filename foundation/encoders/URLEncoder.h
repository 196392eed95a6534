// Percent coding: bytes of the given set are copied, every other byte becomes '%' and two
// lower-case hexadecimal digits, written across calls when the output fills.
#pragma once

#include "foundation/encoders/CharacterSet.h"
#include "foundation/streams/DataFilter.h"

#include <cstdint>

class URLEncoder : public DataFilter {
public:
    explicit URLEncoder(const CharacterSet& unchanged) noexcept : unchanged_(&unchanged) {}

    void Filter(ConstByteWindow& input, ByteWindow& output) override;
    bool IsComplete() override { return state_ == 0; }
    void Finish(ByteWindow& output) override;

private:
    // Writes the digits still pending for the byte being escaped; false when the output filled.
    bool WritePending(ByteWindow& output) noexcept;

    const CharacterSet* unchanged_;
    unsigned char escaped_ = 0;
    std::uint8_t state_ = 0; // 0 none, 2 both digits to write, 1 the low digit to write
};
