// The request headers that ask the server to pace a download.
#pragma once

#include "http/HTTPRequestReceiver.h"
#include "http/HTTPRequestSettings.h"

// "x-zel-download-bytespersecond" (and its group) when a rate is set; the four
// "x-zel-dynamic-..." headers when dynamic throttling is enabled.
void AddThrottleHeaders(HTTPRequestReceiver& request, const DownloadThrottle& throttle);
