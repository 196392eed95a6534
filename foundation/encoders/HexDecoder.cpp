#include "foundation/encoders/HexDecoder.h"

#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/HexDigits.h"

#include <array>

namespace {

// Digit values of HexDigitCharacters, -1 for every other byte.
const std::array<signed char, 256>& DigitValues() {
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> values{};
        for (unsigned b = 0; b < 256; ++b)
            values[b] = HexDigitCharacters().Contains(static_cast<unsigned char>(b))
                            ? static_cast<signed char>(HexDigitValue(static_cast<char>(b)))
                            : -1;
        return values;
    }();
    return table;
}

} // namespace

void HexDecoder::Filter(ConstByteWindow& input, ByteWindow& output) {
    const std::array<signed char, 256>& values = DigitValues();
    auto digit = [&](char byte) {
        int value = values[static_cast<unsigned char>(byte)];
        if (value < 0)
            throw InvalidHexDigit();
        return static_cast<unsigned>(value);
    };
    const char* in = input.position;
    char* out = output.position;
    while (in < input.end) {
        if (pending_ == 0) {
            // Whole pairs while the output has room.
            std::size_t pairs = static_cast<std::size_t>(input.end - in) / 2;
            std::size_t room = static_cast<std::size_t>(output.end - out);
            for (const char* stop = in + 2 * (pairs < room ? pairs : room); in < stop; in += 2)
                *out++ = static_cast<char>((digit(in[0]) << 4) | digit(in[1]));
            if (in == input.end)
                break;
            digit(*in);
            pending_ = *in++;
            continue;
        }
        unsigned low = digit(*in);
        if (out == output.end)
            break;
        *out++ = static_cast<char>((HexDigitValue(pending_) << 4) | low);
        pending_ = 0;
        ++in;
    }
    input.position = in;
    output.position = out;
}

void HexDecoder::Finish(ByteWindow&) {
    if (pending_ != 0) {
        pending_ = 0;
        throw InvalidHexDigit();
    }
}
