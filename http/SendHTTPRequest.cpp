#include "http/SendHTTPRequest.h"

#include "http/HTTPRequestSender.h"
#include "http/ParseHTTPHeaderBlock.h"
#include "http/ThrottleHeaders.h"

void SendHTTPRequest(TextRange method, TextRange url, DataReader& body, std::int64_t bodyLength,
                     HTTPResponseReceiver& receiver, const HTTPRequestSettings& settings,
                     const HTTPHeaderMap& headers) {
    HTTPRequestSender sender(settings);
    sender.Begin(method, url);
    headers.ForEach([&](TextRange name, TextRange value) { sender.AddHeaderText(name, value); });
    AddThrottleHeaders(sender, settings.throttle);
    DataReader::SendTo(body, sender.Body(bodyLength));
    sender.End();
    ReadHTTPResponse(sender, receiver);
}

void ReadHTTPResponse(HTTPResponseReader& reader, HTTPResponseReceiver& receiver) {
    receiver.Status(reader.StatusCode(), reader.ReasonPhrase());
    ParseHTTPHeaderBlock(receiver, reader.HeaderBlock());
    DataReader::SendTo(reader.Body(), receiver.Body());
    receiver.End();
}
