// A response head of any bytes as the HTTP client reads it: the first line as the status line,
// the rest as the header block recorded by a response maker. Parsing may refuse a line, never
// crash; the phrase must lie inside the line without its line break, and every recorded header
// must have a lower-cased name and a value free of line breaks.
#include "foundation/core/DebuggableException.h"
#include "http/HTTPResponseMaker.h"
#include "http/HTTPStatusLine.h"
#include "http/ParseHTTPHeaderBlock.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view statusLine =
        input.substr(0, lineEnd == std::string_view::npos ? size : lineEnd + 1);
    const std::string_view headerBlock = input.substr(statusLine.size());

    const TextRange phrase = ParseHTTPReasonPhrase(statusLine);
    if (!phrase.IsEmpty()) {
        Require(phrase.begin >= statusLine.data() &&
                phrase.end <= statusLine.data() + statusLine.size());
        Require(phrase.View().find_first_of("\r\n") == std::string_view::npos);
    }
    try {
        ParseHTTPStatusCode(statusLine);
    } catch (const DebuggableException&) {
        // Not a status line, or no number in it.
    }

    HTTPResponse response;
    HTTPResponseMaker maker;
    HTTPResponseReceiver& receiver =
        maker.SetTargets(NullHTTPResponseReceiver::Instance(), response);
    receiver.Status(200, phrase);
    ParseHTTPHeaderBlock(receiver, headerBlock);
    receiver.End();
    response.headers.ForEach([](TextRange name, TextRange value) {
        for (char byte : name.View())
            Require(!(byte >= 'A' && byte <= 'Z'));
        Require(value.View().find_first_of("\r\n") == std::string_view::npos);
    });
    return 0;
}
