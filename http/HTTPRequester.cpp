#include "http/HTTPRequester.h"

#include "foundation/core/DescribeCurrentException.h"
#include "foundation/core/TextUtilities.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/streams/EmptyDataReader.h"
#include "foundation/url/URLBuilder.h"
#include "foundation/url/URLFileInfo.h"
#include "http/HTTPSFailureSet.h"
#include "http/SendHTTPRequest.h"

namespace {

void LogHTTPSFailure(TextRange category, TextRange target, TextRange description) {
    if (IsLogCategoryEnabled(category))
        LogStatement(category) << "HTTPS failure on {" << target << "}; Message {" << description
                               << "}; retrying using HTTP";
}

} // namespace

void HTTPRequester::Send(TextRange method, AutoUString<UTF8> url, HTTPResponseReceiver& receiver,
                         DataReader& body, std::int64_t bodyLength, const HTTPHeaderMap& headers,
                         const HTTPRequestSettings& settings) {
    SendHTTPRequest(method, url, body, bodyLength, receiver, settings, headers);
}

AutoUString<UTF8> UpgradeToHTTPS(TextRange url, bool upgrade) {
    if (!upgrade)
        return AutoUString<UTF8>(url);
    return URLBuilder(url).SetScheme("https").ToText();
}

void RequestWithHTTPFallback(HTTPRequester& requester, TextRange method, TextRange url,
                             HTTPResponseReceiver& receiver, DataReader& body,
                             std::int64_t bodyLength, const HTTPHeaderMap& headers,
                             const HTTPRequestSettings& settings) {
    const std::int32_t mode = settings.httpsMode;
    const AutoUString<UTF8> target =
        UpgradeToHTTPS(url, mode == HTTPSUpgrade || mode == HTTPSUpgradeWithFallback);
    if (mode != HTTPSUpgradeWithFallback ||
        EqualsIgnoringAsciiCase(URLInfo(url).Scheme(), "https")) {
        requester.Send(method, target, receiver, body, bodyLength, headers, settings);
        return;
    }
    try {
        requester.Send(method, target, receiver, body, bodyLength, headers, settings);
        return;
    } catch (...) {
        const AutoUString<UTF8> description = DescribeCurrentException();
        const URLFileInfo file(url);
        const bool firstFailure =
            !file.FileName().IsEmpty() && HTTPSFailureSet::Instance().Insert(file.FileName());
        LogHTTPSFailure(firstFailure ? "critical" : "debug", target, description);
    }
    // The first attempt may have read some of the body.
    body.Rewind();
    requester.Send(method, url, receiver, body, bodyLength, headers, settings);
}

void GetWithHTTPFallback(HTTPRequester& requester, TextRange url, HTTPResponseReceiver& receiver,
                         const HTTPHeaderMap& headers, const HTTPRequestSettings& settings) {
    RequestWithHTTPFallback(requester, "GET", url, receiver, EmptyDataReader::Instance(), 0,
                            headers, settings);
}
