#include "TestCertificates.h"

#include "support/NodeServer.h"
#include "support/ProgramRun.h"

#include <stdexcept>

namespace server_tests {

TestCertificates::TestCertificates() {
    const std::string script = testing_support::ServerFixturePath("make-test-certs");
    if (testing_support::RunProgram(script, {folder_.Path()}).exitCode != 0)
        throw std::runtime_error(script + " failed");
}

FetchOptions TestCertificates::Trusting() const {
    FetchOptions options;
    options.caFile = File("ca.crt");
    return options;
}

FetchOptions TestCertificates::Presenting(const std::string& name) const {
    FetchOptions options = Trusting();
    options.certificateFile = File(name + ".crt");
    options.keyFile = File(name + ".key");
    return options;
}

} // namespace server_tests
