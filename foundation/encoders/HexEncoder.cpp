#include "foundation/encoders/HexEncoder.h"

#include "foundation/encoders/HexDigits.h"
#include "foundation/streams/DataStreamErrors.h"

#include <array>
#include <cstring>

namespace {

// The two digits of every byte, so the loop copies one pair per byte.
constexpr std::array<char, 512> MakePairTable() {
    std::array<char, 512> pairs{};
    for (unsigned b = 0; b < 256; ++b) {
        pairs[2 * b] = HexDigitCharacter(b >> 4);
        pairs[2 * b + 1] = HexDigitCharacter(b);
    }
    return pairs;
}

constexpr std::array<char, 512> digitPairs = MakePairTable();

} // namespace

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
        std::memcpy(out, &digitPairs[2 * static_cast<unsigned char>(*in)], 2);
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
