// The HTTP client's counterparts in tests: the Node.js test server (tests/servers/
// http-test-server.js) with its certificates, started once per test program, and a few plain
// requests that tests make to see what the server saw.
#pragma once

#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"
#include "http/HTTPRequestSettings.h"
#include "support/NodeServer.h"

#include <map>
#include <memory>
#include <string>

namespace http_tests {

// A file of the test certificates: "ca.crt", "client.key", "rogue-ca.crt", ...
std::string CertificateFile(const std::string& name);
// Loaded once per test program and kept until its end.
X509* Certificate(const std::string& name);
EVP_PKEY* PrivateKey(const std::string& name);

class TestServer {
public:
    // Started on first use, with the crypto set-up the client needs.
    static TestServer& Instance();

    int Port(const std::string& listener) const { return server_->Port(listener); }
    // "http://127.0.0.1:<port><path>", "https://..." for the TLS listeners.
    std::string URL(const std::string& listener, const std::string& path) const;
    // The body of a plain GET or DELETE on the control port.
    std::string Control(const std::string& method, const std::string& path) const;

private:
    TestServer();
    std::unique_ptr<testing_support::NodeServer> server_;
};

// A GET or other method through a sender; the status, the head and the body as text.
struct Fetched {
    std::uint32_t status = 0;
    std::string reason;
    std::string headerBlock;
    std::string body;
};
Fetched Fetch(const std::string& url, const HTTPRequestSettings& settings,
              const std::string& method = "GET", const std::string& body = {});

// How a Fetch ended: the curl code and message of its failure, or code 0.
struct Outcome {
    std::int32_t code = 0;
    std::string message;
};
Outcome FetchOutcome(const std::string& url, const HTTPRequestSettings& settings,
                     const std::string& method = "GET", const std::string& body = {});

// Settings that trust only the test CA (by file), presenting no certificate.
struct TrustingSettings : HTTPRequestSettings {
    TrustingSettings();
    TrustingSettings(const TrustingSettings&) = delete;
    TrustingSettings& operator=(const TrustingSettings&) = delete;
    std::string caFile;
    TextRange caRange;
};

} // namespace http_tests
