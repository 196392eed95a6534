#include "foundation/HexDecoder.h"

#include "foundation/CharacterSet.h"
#include "foundation/HexDigits.h"

namespace {

unsigned CheckedDigit(char byte) {
    if (!HexDigitCharacters().Contains(byte))
        throw InvalidHexDigit();
    return HexDigitValue(byte);
}

} // namespace

void HexDecoder::Filter(ConstByteWindow& input, ByteWindow& output) {
    const char* in = input.position;
    char* out = output.position;
    while (in < input.end) {
        if (pending_ == 0) {
            CheckedDigit(*in);
            pending_ = *in++;
            continue;
        }
        unsigned low = CheckedDigit(*in);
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
