#include "foundation/encoders/URLEncoder.h"

#include "foundation/encoders/HexDigits.h"
#include "foundation/streams/DataStreamErrors.h"

bool URLEncoder::WritePending(ByteWindow& output) noexcept {
    if (state_ == 2 && output.position < output.end) {
        *output.position++ = HexDigitCharacter(escaped_ >> 4);
        state_ = 1;
    }
    if (state_ == 1 && output.position < output.end) {
        *output.position++ = HexDigitCharacter(escaped_);
        state_ = 0;
    }
    return state_ == 0;
}

void URLEncoder::Filter(ConstByteWindow& input, ByteWindow& output) {
    if (!WritePending(output))
        return;
    while (input.position < input.end && output.position < output.end) {
        char byte = *input.position++;
        if (unchanged_->Contains(byte)) {
            *output.position++ = byte;
            continue;
        }
        *output.position++ = '%';
        escaped_ = static_cast<unsigned char>(byte);
        state_ = 2;
        if (!WritePending(output))
            return;
    }
}

void URLEncoder::Finish(ByteWindow& output) {
    if (static_cast<std::size_t>(state_) > output.Room())
        throw DataOverflow();
    WritePending(output);
}
