// One-call requests: the whole response goes to the receiver.
#pragma once

#include "foundation/core/TextRange.h"
#include "http/HTTPHeaderMap.h"
#include "http/HTTPRequestSettings.h"
#include "http/HTTPResponseReceiver.h"

void HTTPGet(TextRange url, HTTPResponseReceiver& receiver, const HTTPRequestSettings& settings,
             const HTTPHeaderMap& headers = HTTPHeaderMap());
void HTTPDelete(TextRange url, HTTPResponseReceiver& receiver, const HTTPRequestSettings& settings,
                const HTTPHeaderMap& headers = HTTPHeaderMap());
void HTTPPut(TextRange url, TextRange body, HTTPResponseReceiver& receiver,
             const HTTPRequestSettings& settings, const HTTPHeaderMap& headers = HTTPHeaderMap());
