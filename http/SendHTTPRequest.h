// One request from start to end: what HTTPRequester and the one-call routines use.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/DataReader.h"
#include "http/HTTPHeaderMap.h"
#include "http/HTTPRequestSettings.h"
#include "http/HTTPResponseReader.h"
#include "http/HTTPResponseReceiver.h"

#include <cstdint>

// Sends the headers of the map in its order, then the settings' throttling headers, then
// `bodyLength` bytes read from `body`, and hands the response to the receiver. The sender is
// gone before anything propagates: a receiver that throws ends the transfer at once and its
// exception reaches the caller as it was thrown.
void SendHTTPRequest(TextRange method, TextRange url, DataReader& body, std::int64_t bodyLength,
                     HTTPResponseReceiver& receiver, const HTTPRequestSettings& settings,
                     const HTTPHeaderMap& headers);

// Status, header fields, body, End.
void ReadHTTPResponse(HTTPResponseReader& reader, HTTPResponseReceiver& receiver);
