#include "http/ThrottleHeaders.h"

#include "foundation/encoders/Numerals.h"

void AddThrottleHeaders(HTTPRequestReceiver& request, const DownloadThrottle& throttle) {
    if (throttle.bytesPerSecond != 0) {
        request.AddHeaderText("x-zel-download-bytespersecond",
                              FormatInt64(throttle.bytesPerSecond));
        if (!throttle.throttleGroup.IsEmpty())
            request.AddHeaderText("x-zel-download-throttlegroup", throttle.throttleGroup);
    }
    const DynamicThrottle& dynamic = throttle.dynamic;
    if (dynamic.enabled) {
        request.AddHeaderText("x-zel-dynamic-enabled", "1");
        request.AddHeaderText("x-zel-dynamic-maxbytespersecond",
                              FormatInt64(dynamic.maxBytesPerSecond));
        request.AddHeaderText("x-zel-dynamic-minbytespersecond",
                              FormatInt64(dynamic.minBytesPerSecond));
        request.AddHeaderText("x-zel-dynamic-percentage", FormatInt64(dynamic.percentage));
    }
}
