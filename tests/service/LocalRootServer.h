// The root server of the service's tests: tests/servers/root-server.js on free ports, serving the
// sites of a temporary folder, with the certificates the service presents and trusts.
#pragma once

#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"
#include "support/NodeServer.h"
#include "support/TemporaryDirectory.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service_tests {

// "ca.crt", "client.key", "rogue-ca.crt", ... of tests/servers/make-test-certs.
std::string CertificateFile(const std::string& name);
// Loaded once per test program and kept until its end.
X509* Certificate(const std::string& name);
EVP_PKEY* PrivateKey(const std::string& name);

// The digest as lower-case hex digits, by OpenSSL directly (sha1, sha256, sha512).
std::string HexDigest(const char* algorithm, const std::string& bytes);

// One request the server received.
struct SeenRequest {
    std::string listener; // "rest", "files" or "plain"
    std::string method;
    std::string url;
    std::int64_t bodyLength = 0;
    std::string clientCertificate; // its subject's common name; empty without one

    // "<listener> <method> <url>"
    std::string Line() const { return listener + " " + method + " " + url; }
};

class LocalRootServer {
public:
    // Serves `description` (the text of sites.json); the crypto set-up is made first.
    explicit LocalRootServer(const std::string& description = R"({"sites":[]})");

    // Replaces sites.json; served from the next request on.
    void Describe(const std::string& description);
    // Puts a content file at the path below the site folder (a new file, then renamed into
    // place, as the server's digest cache wants).
    void WriteContent(const std::string& relativePath, const std::string& bytes);
    // A content file of `size` bytes of a repeating pattern, written in pieces.
    void WritePatternContent(const std::string& relativePath, std::uint64_t size);
    std::string SiteFolder() const { return folder_.Path(); }

    std::uint32_t FilePort() const { return static_cast<std::uint32_t>(server_->Port("files")); }
    std::uint32_t RestPort() const { return static_cast<std::uint32_t>(server_->Port("rest")); }
    // The REST answers over plain HTTP, for a redirect fault to send a client to.
    std::uint32_t PlainPort() const { return static_cast<std::uint32_t>(server_->Port("plain")); }

    // Fault rules as root-server.js takes them (a rule or an array), replacing those set.
    void SetFaults(const std::string& rules);
    std::vector<SeenRequest> Requests() const;
    std::vector<std::string> RequestLines() const;
    // Waits until a request of this line ("<listener> <method> <url>") has come in; false when
    // none did within `limit`.
    bool WaitForRequest(const std::string& line,
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    void ClearRequests();

    // The body of a plain request to the control port; a status other than 200 fails the test.
    std::string Control(const std::string& method, const std::string& path,
                        const std::string& body = {}) const;

private:
    testing_support::TemporaryDirectory folder_;
    std::unique_ptr<testing_support::NodeServer> server_;
};

} // namespace service_tests
