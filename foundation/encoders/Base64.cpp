#include "foundation/encoders/Base64.h"

#include "foundation/encoders/Base64Decoder.h"
#include "foundation/encoders/Base64Encoder.h"
#include "foundation/streams/DataFilterer.h"
#include "foundation/streams/VectorAppender.h"

std::string Base64Encode(TextRange bytes) {
    Base64Encoder encoder;
    return FilterToString(bytes, encoder);
}

AutoUString<UTF8> BytesToBase64Text(TextRange bytes) {
    std::string text = Base64Encode(bytes);
    return AutoUString<UTF8>(TextRange(text));
}

std::vector<std::uint8_t> Base64DecodeToBytes(TextRange text) {
    std::vector<std::uint8_t> bytes;
    VectorAppender appender(bytes);
    Base64Decoder decoder;
    FilterData(appender, text, decoder);
    return bytes;
}

std::vector<std::uint8_t> Base64TextToBytes(TextRange text) {
    return Base64DecodeToBytes(text);
}
