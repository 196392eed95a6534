#include "support/pki/TlsIdentities.h"

#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/FileBytes.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

namespace {

using namespace testing_support::pki;

TEST(TlsIdentities, ServerAndClientCertificatesServeTheirPurpose) {
    testing_support::TemporaryDirectory files;
    WriteTlsFiles(MakeTlsIdentities(), files.Path());
    for (const char* name : {"ca", "server", "client"})
        EXPECT_NO_THROW(Key::FromPem(ReadFileBytes((files / name + std::string(".key")))));
    auto verify = [&](const std::string& certificate, std::vector<std::string> checks) {
        std::vector<std::string> arguments = {"verify", "-CAfile", (files / "ca.pem")};
        arguments.insert(arguments.end(), checks.begin(), checks.end());
        arguments.push_back((files / certificate));
        return testing_support::OpenSSL(arguments).exitCode;
    };
    EXPECT_EQ(verify("server.pem", {"-purpose", "sslserver", "-verify_ip", "127.0.0.1"}), 0);
    EXPECT_EQ(verify("server.pem", {"-purpose", "sslserver", "-verify_hostname", "localhost"}), 0);
    EXPECT_EQ(verify("client.pem", {"-purpose", "sslclient"}), 0);
    EXPECT_NE(verify("client.pem", {"-purpose", "sslserver"}), 0);
    EXPECT_NE(verify("server.pem", {"-purpose", "sslclient"}), 0);
    // Each certificate goes with its own key.
    for (const char* name : {"server", "client"}) {
        auto certificate =
            Certificate::FromPem(ReadFileBytes((files / name + std::string(".pem"))));
        auto key = Key::FromPem(ReadFileBytes((files / name + std::string(".key"))));
        EXPECT_EQ(X509_check_private_key(certificate.Get(), key.Get()), 1) << name;
    }
}

} // namespace
