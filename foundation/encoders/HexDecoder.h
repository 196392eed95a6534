// Pairs of hexadecimal digits (either case) to bytes. Any other byte, or an odd number of
// digits at Finish, throws InvalidHexDigit.
#pragma once

#include "foundation/streams/DataFilter.h"

class HexDecoder : public DataFilter {
public:
    void Filter(ConstByteWindow& input, ByteWindow& output) override;
    bool IsComplete() override { return pending_ == 0; }
    void Finish(ByteWindow& output) override;

private:
    char pending_ = 0; // the first digit of an unfinished pair; 0: none
};
