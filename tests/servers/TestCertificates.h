// The certificates of tests/servers/make-test-certs, made afresh in a temporary folder.
#pragma once

#include "Fetch.h"
#include "support/TemporaryDirectory.h"

#include <string>

namespace server_tests {

class TestCertificates {
public:
    TestCertificates(); // throws std::runtime_error when the script fails
    // "ca.crt", "server.key", "client.crt", "rogue-client.key", ...
    std::string File(const std::string& name) const { return folder_ / name; }

    // Options that trust only the test CA.
    FetchOptions Trusting() const;
    // The same, presenting the certificate `name` ("client", "rogue-client").
    FetchOptions Presenting(const std::string& name) const;

private:
    testing_support::TemporaryDirectory folder_;
};

} // namespace server_tests
