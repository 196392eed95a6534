#include "foundation/encoders/URLDecoder.h"

#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/HexDigits.h"
#include "foundation/streams/DataStreamErrors.h"

void URLDecoder::Filter(ConstByteWindow& input, ByteWindow& output) {
    const CharacterSet& hex = HexDigitCharacters();
    while (output.position < output.end) {
        if (state_ == digitToWrite) {
            *output.position++ = held_;
            state_ = plain;
            continue;
        }
        if (input.position == input.end)
            break;
        char byte = *input.position;
        if (state_ == plain) {
            ++input.position;
            if (byte == '%')
                state_ = afterPercent;
            else
                *output.position++ = byte;
        } else if (state_ == afterPercent) {
            if (hex.Contains(byte)) {
                held_ = byte;
                ++input.position;
                state_ = afterDigit;
            } else {
                *output.position++ = '%';
                state_ = plain;
            }
        } else if (hex.Contains(byte)) {
            ++input.position;
            *output.position++ =
                static_cast<char>((HexDigitValue(held_) << 4) | HexDigitValue(byte));
            state_ = plain;
        } else {
            *output.position++ = '%';
            state_ = digitToWrite;
        }
    }
}

void URLDecoder::Finish(ByteWindow& output) {
    std::size_t needed = state_ == afterDigit ? 2 : (state_ == plain ? 0 : 1);
    if (needed > output.Room())
        throw DataOverflow();
    if (state_ == afterPercent || state_ == afterDigit)
        *output.position++ = '%';
    if (state_ == afterDigit || state_ == digitToWrite)
        *output.position++ = held_;
    state_ = plain;
}
