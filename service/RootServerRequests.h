// The service's requests to the root server. REST requests go to the REST port (the masthead's
// port plus 4) with the client certificate and key, the CA certificate as the extra chain
// certificate and the only trust anchor, and peer and host verification. File downloads go to
// the masthead's own port without any of that: a file is trusted only through the digest and
// size its manifest gives.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/time/Duration.h"
#include "http/HTTPRequestSettings.h"
#include "http/HTTPRequester.h"
#include "http/HTTPResponse.h"
#include "service/SiteInfo.h"

#include <cstdint>
#include <initializer_list>
#include <openssl/types.h>
#include <optional>

// The REST port is the file port plus this.
inline constexpr std::uint32_t RootServerRESTPortOffset = 4;
// How long a request may go without receiving anything.
inline constexpr Duration RootServerInactivityTimeout = 30 * MicrosecondsPerSecond;

// Where the root server is: the setting "NerioAppEnv"/"PLATFORM"/"HOST", by default the host of
// the masthead's gather URL; files on the gather URL's port, REST requests on that port plus 4.
struct RootServerAddress {
    AutoUString<UTF8> host;
    std::uint32_t filesPort = 0;
    std::uint32_t restPort = 0;
};
// A gather URL without a host throws (before the setting is read), and so does one without a
// port: the service needs both.
RootServerAddress ReadRootServerAddress(TextRange gatherURL);

// "https://host:port" followed by the segments, each percent-encoded; a host with ":" that is
// not yet bracketed is written in brackets.
AutoUString<UTF8> RootServerURL(TextRange host, std::uint32_t port,
                                std::initializer_list<TextRange> segments);
// "https://host:port", the host bracketed as above, which a file's manifest "url" follows
// directly.
AutoUString<UTF8> DownloadBaseURL(TextRange host, std::uint32_t port);
// The settings of a REST request: the client certificate and its key, the CA certificate as the
// extra chain certificate and the only trust anchor, peer and host verified. Borrowed, as above.
HTTPRequestSettings RESTRequestSettings(X509* clientCertificate, EVP_PKEY* privateKey,
                                        X509* caCertificate,
                                        Duration inactivityTimeout = RootServerInactivityTimeout);
// The settings of a file download: no credentials, no verification of the server. The
// interruptor is borrowed, as above.
HTTPRequestSettings
DownloadRequestSettings(Interruptor& interruptor,
                        Duration inactivityTimeout = RootServerInactivityTimeout);

// The REST requests to one root server. The credentials and the interruptor, which every request
// consults (the service's stop, StopEventInterruptor.h), are borrowed: the caller keeps them alive
// as long as this object.
class RootServerRequests {
public:
    RootServerRequests(TextRange host, std::uint32_t restPort, X509* clientCertificate,
                       EVP_PKEY* privateKey, X509* caCertificate, Interruptor& interruptor,
                       Duration inactivityTimeout = RootServerInactivityTimeout);

    // A stop (StopRequest, thrown by the interruptor) is no failure of a request: the three
    // below let it through unlogged.

    // The site list's body; nothing when the request failed or answered another status than
    // 200, which is logged at "critical".
    std::optional<AutoUString<UTF8>> RetrieveSitesInfo();
    // Appends the files of the site's manifest to its list. False when the request failed,
    // answered another status than 200 or its manifest could not be read (logged at
    // "critical"); a body that is not an object with a "files" array adds nothing.
    bool RetrieveSiteData(SiteInfo& site);
    // Asks the root server to gather the site for the first time; logs the outcome.
    void SubmitInitialGather(std::uint32_t id);
    // Whether the root server answers the single byte "1", whatever the status. Failures
    // propagate.
    bool IsUsingLocalConfig();

    AutoUString<UTF8> URL(std::initializer_list<TextRange> segments) const;
    HTTPRequestSettings Settings() const;

private:
    // A GET through the requester, its status and body recorded.
    HTTPResponse Get(TextRange url);

    AutoUString<UTF8> host_;
    std::uint32_t restPort_;
    X509* clientCertificate_;
    EVP_PKEY* privateKey_;
    X509* caCertificate_;
    Interruptor& interruptor_;
    Duration inactivityTimeout_;
    HTTPRequester requester_;
};

// Asks the root server at host and REST port whether site mastheads come from its custom
// configuration; the request consults the interruptor.
bool IsUsingLocalConfig(TextRange host, std::uint32_t restPort, X509* clientCertificate,
                        EVP_PKEY* privateKey, X509* caCertificate, Interruptor& interruptor);
