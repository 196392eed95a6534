// Two lower-case hexadecimal digits per byte. When the output has room for one digit only, the
// high digit is written and the low one kept for the next call or Finish.
#pragma once

#include "foundation/streams/DataFilter.h"

class HexEncoder : public DataFilter {
public:
    void Filter(ConstByteWindow& input, ByteWindow& output) override;
    bool IsComplete() override { return pending_ == 0; }
    void Finish(ByteWindow& output) override;

private:
    char pending_ = 0; // 0: none
};
