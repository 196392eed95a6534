// The way callers send a request: an interface, so that tests and other transports can stand
// in, whose own implementation sends it over the HTTP client. With it, the HTTPS upgrade and
// fallback of the settings' httpsMode.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/streams/DataReader.h"
#include "http/HTTPHeaderMap.h"
#include "http/HTTPRequestSettings.h"
#include "http/HTTPResponseReceiver.h"

#include <cstdint>

class HTTPRequester {
public:
    virtual ~HTTPRequester() = default;
    // SendHTTPRequest.
    virtual void Send(TextRange method, AutoUString<UTF8> url, HTTPResponseReceiver& receiver,
                      DataReader& body, std::int64_t bodyLength, const HTTPHeaderMap& headers,
                      const HTTPRequestSettings& settings);
};

// Mode 3 sends to the URL as given, mode 1 to its "https" form. Mode 2 tries the "https" form
// of a URL that is not already https and, when that fails in any way, logs it and sends to the
// URL as given (the body read again from its start); only the second failure propagates. A URL
// without a scheme fails in mode 2 before any attempt.
void RequestWithHTTPFallback(HTTPRequester& requester, TextRange method, TextRange url,
                             HTTPResponseReceiver& receiver, DataReader& body,
                             std::int64_t bodyLength, const HTTPHeaderMap& headers,
                             const HTTPRequestSettings& settings);
void GetWithHTTPFallback(HTTPRequester& requester, TextRange url, HTTPResponseReceiver& receiver,
                         const HTTPHeaderMap& headers, const HTTPRequestSettings& settings);

// The URL with the scheme "https" and every other part as it was; unchanged when not asked.
AutoUString<UTF8> UpgradeToHTTPS(TextRange url, bool upgrade);
