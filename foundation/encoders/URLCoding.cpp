#include "foundation/encoders/URLCoding.h"

#include "foundation/encoders/URLDecoder.h"
#include "foundation/encoders/URLEncoder.h"

AutoUString<UTF8> URLEncode(TextRange text, const CharacterSet& unchanged) {
    AutoUString<UTF8> result;
    if (text.IsEmpty())
        return result;
    std::size_t length = 0;
    for (const char* p = text.begin; p < text.end; ++p)
        length += unchanged.Contains(*p) ? 1 : 3;
    result.Allocate(length, 0);
    ByteWindow output(result.Begin(), result.End());
    URLEncoder encoder(unchanged);
    DataFilter::FilterRange(encoder, text, output);
    return result;
}

AutoUString<UTF8> URLDecode(TextRange text) {
    AutoUString<UTF8> result;
    if (text.IsEmpty())
        return result;
    // Decoding never lengthens the text, so a buffer as long as the text always suffices.
    result.Allocate(text.Length(), 0);
    ByteWindow output(result.Begin(), result.End());
    URLDecoder decoder;
    DataFilter::FilterRange(decoder, text, output);
    decoder.Finish(output);
    result.SetEnd(output.position);
    return result;
}
