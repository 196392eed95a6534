#include "http/HTTPRequests.h"

#include "foundation/streams/ConstDataReader.h"
#include "http/SendHTTPRequest.h"

namespace {

void SendWithBody(TextRange method, TextRange url, TextRange body, HTTPResponseReceiver& receiver,
                  const HTTPRequestSettings& settings, const HTTPHeaderMap& headers) {
    ConstDataReader reader(body);
    SendHTTPRequest(method, url, reader, static_cast<std::int64_t>(body.Length()), receiver,
                    settings, headers);
}

} // namespace

void HTTPGet(TextRange url, HTTPResponseReceiver& receiver, const HTTPRequestSettings& settings,
             const HTTPHeaderMap& headers) {
    SendWithBody("GET", url, TextRange(), receiver, settings, headers);
}

void HTTPDelete(TextRange url, HTTPResponseReceiver& receiver, const HTTPRequestSettings& settings,
                const HTTPHeaderMap& headers) {
    SendWithBody("DELETE", url, TextRange(), receiver, settings, headers);
}

void HTTPPut(TextRange url, TextRange body, HTTPResponseReceiver& receiver,
             const HTTPRequestSettings& settings, const HTTPHeaderMap& headers) {
    SendWithBody("PUT", url, body, receiver, settings, headers);
}
