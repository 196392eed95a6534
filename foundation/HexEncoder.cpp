#include "foundation/HexEncoder.h"

#include "foundation/DataStreamErrors.h"
#include "foundation/HexDigits.h"

void HexEncoder::Filter(ConstByteWindow& input, ByteWindow& output) {
    if (pending_ != 0) {
        if (output.IsFull())
            return;
        *output.position++ = pending_;
        pending_ = 0;
    }
    const char* in = input.position;
    char* out = output.position;
    std::size_t pairs = static_cast<std::size_t>(input.end - in);
    if (pairs > output.Room() / 2)
        pairs = output.Room() / 2;
    for (const char* stop = in + pairs; in < stop; ++in, out += 2) {
        auto byte = static_cast<unsigned char>(*in);
        out[0] = HexDigitCharacter(byte >> 4);
        out[1] = HexDigitCharacter(byte);
    }
    if (in < input.end && out < output.end) {
        auto byte = static_cast<unsigned char>(*in++);
        *out++ = HexDigitCharacter(byte >> 4);
        pending_ = HexDigitCharacter(byte);
    }
    input.position = in;
    output.position = out;
}

void HexEncoder::Finish(ByteWindow& output) {
    if (pending_ == 0)
        return;
    if (output.IsFull())
        throw DataOverflow();
    *output.position++ = pending_;
    pending_ = 0;
}
