#include "foundation/encoders/Base64Encoder.h"

#include "foundation/streams/DataStreamErrors.h"

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void Base64Encoder::Filter(ConstByteWindow& input, ByteWindow& output) {
    const auto* in = reinterpret_cast<const unsigned char*>(input.position);
    const auto* inEnd = reinterpret_cast<const unsigned char*>(input.end);
    char* out = output.position;
    char* outEnd = output.end;
    for (;;) {
        while (pendingBits_ >= 6 && out < outEnd) {
            pendingBits_ = static_cast<std::uint8_t>(pendingBits_ - 6);
            *out++ = alphabet[(bits_ >> pendingBits_) & 0x3F];
        }
        // Whole groups while nothing is pending: three bytes in, four characters out.
        if (pendingBits_ == 0) {
            while (inEnd - in >= 3 && outEnd - out >= 4) {
                std::uint32_t group =
                    (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
                out[0] = alphabet[group >> 18];
                out[1] = alphabet[(group >> 12) & 0x3F];
                out[2] = alphabet[(group >> 6) & 0x3F];
                out[3] = alphabet[group & 0x3F];
                in += 3;
                out += 4;
            }
        }
        if (in == inEnd || out == outEnd)
            break;
        bits_ = (bits_ << 8) | *in++;
        pendingBits_ = static_cast<std::uint8_t>(pendingBits_ + 8);
    }
    input.position = reinterpret_cast<const char*>(in);
    output.position = out;
}

void Base64Encoder::Finish(ByteWindow& output) {
    std::size_t fullCharacters = pendingBits_ / 6;
    std::size_t tail = pendingBits_ % 6 == 0 ? 0 : (pendingBits_ % 6 == 2 ? 3 : 2);
    if (output.Room() < fullCharacters + tail)
        throw DataOverflow();
    while (pendingBits_ >= 6) {
        pendingBits_ = static_cast<std::uint8_t>(pendingBits_ - 6);
        *output.position++ = alphabet[(bits_ >> pendingBits_) & 0x3F];
    }
    if (pendingBits_ != 0) {
        *output.position++ = alphabet[(bits_ << (6 - pendingBits_)) & 0x3F];
        *output.position++ = '=';
        if (pendingBits_ == 2)
            *output.position++ = '=';
    }
    pendingBits_ = 0;
    bits_ = 0;
}
