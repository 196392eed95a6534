#include "foundation/encoders/Base64Decoder.h"

#include <array>

namespace {

constexpr std::array<signed char, 256> MakeDecodeTable() {
    std::array<signed char, 256> table{};
    for (auto& entry : table)
        entry = -1;
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 256> decodeTable = MakeDecodeTable();

} // namespace

void Base64Decoder::Filter(ConstByteWindow& input, ByteWindow& output) {
    const auto* in = reinterpret_cast<const unsigned char*>(input.position);
    const auto* inEnd = reinterpret_cast<const unsigned char*>(input.end);
    char* out = output.position;
    char* outEnd = output.end;
    while (in < inEnd) {
        // Four alphabet characters in a row while nothing is pending: three bytes at once.
        if (pendingBits_ == 0 && inEnd - in >= 4 && outEnd - out >= 3) {
            int a = decodeTable[in[0]], b = decodeTable[in[1]], c = decodeTable[in[2]],
                d = decodeTable[in[3]];
            if ((a | b | c | d) >= 0) {
                std::uint32_t group = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) |
                                      (std::uint32_t(c) << 6) | std::uint32_t(d);
                out[0] = static_cast<char>(group >> 16);
                out[1] = static_cast<char>(group >> 8);
                out[2] = static_cast<char>(group);
                in += 4;
                out += 3;
                continue;
            }
        }
        int value = decodeTable[*in];
        if (value < 0) {
            ++in;
            continue;
        }
        // A character that completes a byte is taken only when the byte can be written, so no
        // whole byte is ever left pending.
        bool completesByte = pendingBits_ + 6 >= 8;
        if (completesByte && out == outEnd)
            break;
        ++in;
        bits_ = (bits_ << 6) | static_cast<std::uint32_t>(value);
        pendingBits_ = static_cast<std::uint8_t>(pendingBits_ + 6);
        if (completesByte) {
            pendingBits_ = static_cast<std::uint8_t>(pendingBits_ - 8);
            *out++ = static_cast<char>(bits_ >> pendingBits_);
        }
    }
    bits_ &= (1u << pendingBits_) - 1;
    input.position = reinterpret_cast<const char*>(in);
    output.position = out;
}
