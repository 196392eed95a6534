#include "service/RootServerRequests.h"

#include "documents/json/ParseJSON.h"
#include "foundation/core/DescribeCurrentException.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/streams/StopRequest.h"
#include "foundation/url/URLBuilder.h"
#include "foundation/url/URLInfo.h"
#include "foundation/url/URLPathBuilder.h"
#include "http/HTTPReasonPhrase.h"
#include "http/HTTPRequests.h"
#include "http/HTTPResponseMaker.h"
#include "platform/ConfigurationString.h"
#include "service/SiteInfoReading.h"

#include <vector>

namespace {

constexpr char kCritical[] = "critical";
constexpr char kDebug[] = "debug";

// The manifest's "files", read whole before any is appended; another shape adds nothing.
void AppendManifestFiles(const SharingPtr<JSONValue>& manifest, std::vector<SiteFile>& files) {
    if (!manifest || !manifest->IsObject())
        return;
    const SharingPtr<JSONValue>* listed = AsJSONObject(manifest).Find("files");
    const auto* array = listed ? dynamic_cast<const JSONArray*>(listed->get()) : nullptr;
    if (array == nullptr)
        return;
    std::vector<SiteFile> read;
    read.reserve(array->GetValues().size());
    for (const SharingPtr<JSONValue>& entry : array->GetValues())
        read.push_back(ReadSiteFile(entry));
    files.insert(files.end(), read.begin(), read.end());
}

} // namespace

RootServerAddress ReadRootServerAddress(TextRange gatherURL) {
    const URLInfo url(gatherURL);
    const ConfigurationString host(2, "NerioAppEnv", "PLATFORM", "HOST", url.Host());
    RootServerAddress address;
    address.host = host.Value();
    address.filesPort = url.Port();
    address.restPort = address.filesPort + RootServerRESTPortOffset;
    return address;
}

AutoUString<UTF8> RootServerURL(TextRange host, std::uint32_t port,
                                std::initializer_list<TextRange> segments) {
    URLBuilder builder;
    builder.SetScheme("https").SetHost(host).SetPort(port);
    URLPathBuilder path = builder.BuildPath();
    for (TextRange segment : segments)
        path.Append(segment);
    return path.End().ToText();
}

AutoUString<UTF8> DownloadBaseURL(TextRange host, std::uint32_t port) {
    return URLBuilder().SetScheme("https").SetHost(host).SetPort(port).ToText();
}

HTTPRequestSettings DownloadRequestSettings(Interruptor& interruptor, Duration inactivityTimeout) {
    HTTPRequestSettings settings;
    settings.inactivityTimeout = inactivityTimeout;
    settings.interruptor = &interruptor;
    settings.verifyPeer = false;
    settings.verifyHost = false;
    return settings;
}

RootServerRequests::RootServerRequests(TextRange host, std::uint32_t restPort,
                                       X509* clientCertificate, EVP_PKEY* privateKey,
                                       X509* caCertificate, Interruptor& interruptor,
                                       Duration inactivityTimeout)
    : host_(host), restPort_(restPort), clientCertificate_(clientCertificate),
      privateKey_(privateKey), caCertificate_(caCertificate), interruptor_(interruptor),
      inactivityTimeout_(inactivityTimeout) {}

AutoUString<UTF8> RootServerRequests::URL(std::initializer_list<TextRange> segments) const {
    return RootServerURL(host_, restPort_, segments);
}

HTTPRequestSettings RESTRequestSettings(X509* clientCertificate, EVP_PKEY* privateKey,
                                        X509* caCertificate, Duration inactivityTimeout) {
    HTTPRequestSettings settings;
    settings.inactivityTimeout = inactivityTimeout;
    settings.clientCertificate = clientCertificate;
    settings.privateKey = privateKey;
    settings.extraChainCertificate = caCertificate;
    settings.trustedCertificate = caCertificate;
    settings.verifyPeer = true;
    settings.verifyHost = true;
    return settings;
}

HTTPRequestSettings RootServerRequests::Settings() const {
    HTTPRequestSettings settings =
        RESTRequestSettings(clientCertificate_, privateKey_, caCertificate_, inactivityTimeout_);
    settings.interruptor = &interruptor_;
    return settings;
}

HTTPResponse RootServerRequests::Get(TextRange url) {
    HTTPResponse response;
    HTTPResponseMaker maker;
    GetWithHTTPFallback(requester_, url,
                        maker.SetTargets(NullHTTPResponseReceiver::Instance(), response),
                        HTTPHeaderMap(), Settings());
    return response;
}

std::optional<AutoUString<UTF8>> RootServerRequests::RetrieveSitesInfo() {
    const AutoUString<UTF8> url = URL({"api", "nerio-sites"});
    if (IsLogCategoryEnabled(kDebug))
        LogStatement(kDebug) << "[Nerio] Retrieving sites info from " << url;
    HTTPResponse response;
    try {
        response = Get(url);
    } catch (const StopRequest&) {
        throw; // the service stops: no failure of the request
    } catch (...) {
        if (IsLogCategoryEnabled(kCritical))
            LogStatement(kCritical)
                << "[Nerio] Failed to retrieve all sites info from Root Server: "
                << DescribeCurrentException();
        return std::nullopt;
    }
    if (response.statusCode != 200) {
        if (IsLogCategoryEnabled(kCritical))
            LogStatement(kCritical)
                << "[Nerio] All sites info request failed with status " << response.statusCode
                << " and response body: " << response.text;
        return std::nullopt;
    }
    return std::move(response.text);
}

bool RootServerRequests::RetrieveSiteData(SiteInfo& site) {
    try {
        const HTTPResponse response = Get(URL({"api", "nerio-sites", FormatUInt32(site.id)}));
        if (response.statusCode != 200) {
            if (IsLogCategoryEnabled(kCritical))
                LogStatement(kCritical)
                    << "[Nerio] Site data request for site " << site.id << " failed with status "
                    << response.statusCode << " and response body: " << response.text;
            return false;
        }
        AppendManifestFiles(ParseJSONText(response.text), site.files);
        return true;
    } catch (const StopRequest&) {
        throw;
    } catch (...) {
        if (IsLogCategoryEnabled(kCritical))
            LogStatement(kCritical) << "[Nerio] Error retrieving site data for site " << site.id
                                    << " from Root Server: " << DescribeCurrentException();
        return false;
    }
}

void RootServerRequests::SubmitInitialGather(std::uint32_t id) {
    try {
        HTTPResponse response;
        try {
            HTTPResponseMaker maker;
            HTTPPut(URL({"api", "nerio-sites", FormatUInt32(id)}), TextRange(),
                    maker.SetTargets(NullHTTPResponseReceiver::Instance(), response), Settings());
        } catch (const StopRequest&) {
            throw;
        } catch (...) {
            if (IsLogCategoryEnabled(kCritical))
                LogStatement(kCritical)
                    << "[Nerio] Failed to submit initial gather request for Nerio Common site: "
                    << DescribeCurrentException();
            // Only the reason phrase, or part of the body, arrived.
            response.text.Clear();
        }
        if (response.statusCode == 200) {
            if (IsLogCategoryEnabled(kDebug))
                LogStatement(kDebug)
                    << "[Nerio] Initial gather request for Nerio Common Site submitted.";
        } else if (IsLogCategoryEnabled(kCritical)) {
            LogStatement(kCritical)
                << "[Nerio] Could not make initial gather request for Nerio Common Site. "
                << response.statusCode << ": "
                << HTTPReasonPhrase(static_cast<std::uint32_t>(response.statusCode)) << " "
                << response.text;
        }
    } catch (const StopRequest&) {
        throw;
    } catch (...) {
        // Only composing a log line can fail here; there is nobody to tell.
    }
}

bool RootServerRequests::IsUsingLocalConfig() {
    return Get(URL({"api", "nerio-using-local-config"})).text.View() == "1";
}

bool IsUsingLocalConfig(TextRange host, std::uint32_t restPort, X509* clientCertificate,
                        EVP_PKEY* privateKey, X509* caCertificate, Interruptor& interruptor) {
    return RootServerRequests(host, restPort, clientCertificate, privateKey, caCertificate,
                              interruptor)
        .IsUsingLocalConfig();
}
