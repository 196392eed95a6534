// What every caller of the HTTP client fills in for a request: time-outs, credentials, TLS
// material, proxy, throttling headers and hooks. Certificates and keys are borrowed: the caller
// owns them and keeps them, and the record itself, alive for as long as a request uses them.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/time/Duration.h"

#include <cstdint>
#include <openssl/types.h>

// Consulted at every step of a request; aborts it by throwing.
class Interruptor {
public:
    virtual ~Interruptor() = default;
    virtual void Check() {}
    // Never interrupts; shared by every thread.
    static Interruptor& None() noexcept;
};

// Told the fraction of the request body sent so far.
class ProgressReceiver {
public:
    virtual ~ProgressReceiver() = default;
    virtual void Progress(double fractionDone) { static_cast<void>(fractionDone); }
    // Ignores every report; shared by every thread.
    static ProgressReceiver& None() noexcept;
};

struct DynamicThrottle {
    bool enabled = false;
    std::int64_t maxBytesPerSecond = 0;
    std::int64_t minBytesPerSecond = 0;
    std::int64_t percentage = 0;
};

// Asks the server to pace the download; nothing in the service sets one.
struct DownloadThrottle {
    std::int64_t bytesPerSecond = 0; // 0: none
    AutoUString<UTF8> throttleGroup;
    DynamicThrottle dynamic;
};

// Replaces the TLS library's chain verification; true accepts the chain.
using HTTPVerifyCallback = bool (*)(X509_STORE_CTX* context, void* data);

// How RequestWithHTTPFallback treats a URL.
enum HTTPSMode : std::int32_t {
    HTTPSUpgrade = 1,             // "https" in place of any scheme, no fallback
    HTTPSUpgradeWithFallback = 2, // try "https", then the URL as given
    HTTPSAsGiven = 3,             // the URL as given
};

struct HTTPRequestSettings {
    // Reads the connect time-out setting each time a record is made.
    HTTPRequestSettings();

    AutoUString<UTF8> userAgent;
    bool proxyKeepAlive = false; // false: "Connection: close" when a proxy is set
    Duration connectTimeout;
    Duration inactivityTimeout = 30 * MicrosecondsPerSecond; // 0: no limit
    AutoUString<UTF8> range;
    Interruptor* interruptor = &Interruptor::None();
    DownloadThrottle throttle;
    AutoUString<UTF8> userName;
    AutoUString<UTF8> password;
    const TextRange* caInfoPath = nullptr; // the only CA file trusted; none when null
    X509* clientCertificate = nullptr;
    X509* extraChainCertificate = nullptr;
    EVP_PKEY* privateKey = nullptr;
    HTTPVerifyCallback verifyCallback = nullptr;
    void* verifyCallbackData = nullptr;
    bool verifyPeer = true;
    bool verifyHost = true;
    X509* trustedCertificate = nullptr;
    AutoUString<UTF8> proxy;
    bool proxyTunnel = false;
    AutoUString<UTF8> noProxy;
    AutoUString<UTF8> proxyAuth; // comma list: basic, digest, negotiate, ntlm, digest_ie
    ProgressReceiver* progress = &ProgressReceiver::None();
    bool followRedirects = true; // at most 20
    bool requireTLS12 = false;
    std::int32_t httpsMode = HTTPSAsGiven;
    bool keepSocket = false; // libcurl never closes the connection's socket
};
