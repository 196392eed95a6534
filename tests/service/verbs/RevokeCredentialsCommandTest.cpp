#include "service/verbs/RevokeCredentialsCommand.h"

#include "crypto/CryptoSetup.h"
#include "foundation/FileTestSupport.h"
#include "http/HTTPRequests.h"
#include "http/HTTPResponseMaker.h"
#include "service/NerioServiceCommand.h"
#include "service/ServiceSettings.h"
#include "support/NodeServer.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"
#include "support/masthead/MastheadSigner.h"
#include "support/pki/FileBytes.h"
#include "support/pki/TlsIdentities.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using testing_support::NodeServer;
using testing_support::ProgramRun;
namespace masthead = testing_support::masthead;
namespace pki = testing_support::pki;

constexpr char kRevokePath[] = "/api/nerio-web-credentials";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A machine with the service's certificates and a masthead that names a local root server.
class RevokeCredentialsCommandRun : public testing::Test {
protected:
    void SetUp() override {
        InitializeCrypto(false); // for this test's own requests to the server's control port
        const pki::TlsIdentities identities = pki::MakeTlsIdentities();
        std::filesystem::create_directories(dir_ / "tls");
        std::filesystem::create_directories(dir_ / "install/cert");
        std::filesystem::create_directories(dir_ / "site");
        std::filesystem::create_directories(dir_ / "agent");
        pki::WriteTlsFiles(identities, dir_ / "tls");
        std::filesystem::copy_file(dir_ / "tls/client.pem", dir_ / "install/cert/auth_cert.crt");
        std::filesystem::copy_file(dir_ / "tls/client.key", dir_ / "install/cert/auth_key.key");
        std::filesystem::copy_file(dir_ / "tls/ca.pem", dir_ / "install/cert/ca.crt");
        SetDirectorySetting("Nerio", dir_ / "install");
        file_test::WriteFile(dir_ / "site/sites.json", R"({"sites": []})");
        server_ = std::make_unique<NodeServer>(
            testing_support::ServerFixturePath("root-server.js"),
            std::vector<std::string>{"--site-dir", dir_ / "site", "--cert", dir_ / "tls/server.pem",
                                     "--key", dir_ / "tls/server.key", "--client-ca",
                                     dir_ / "tls/ca.pem"});
        testing_support::WriteRawValue(
            win32::HKEY_LOCAL_MACHINE,
            u"SOFTWARE\\Wow6432Node\\Tavrin\\ZurodidudeDorozo\\GlobalOptions", u"StoragePath",
            win32::REG_SZ,
            testing_support::Utf16Data(std::u16string(dir_.Path().begin(), dir_.Path().end()) +
                                       u"/agent"));
    }

    // The masthead signed below the build's trusted root, its gather URL on `host` and the
    // server's file port.
    void WriteMasthead(const std::string& host, const char* fips = "0") {
        const std::string gatherURL =
            "https://" + host + ":" + std::to_string(server_->Port("files")) + "/cgi-bin/gather";
        masthead::MastheadSpec spec;
        spec.headers = {{masthead::kGatherURLHeader, gatherURL},
                        {masthead::kSiteNameHeader, "Nerio Test"},
                        {masthead::kFipsHeader, fips}};
        spec.parts = masthead::UsualMastheadParts("Revoke test masthead", {});
        const pki::Identity root = masthead::ReadIdentityFiles(
            ZEL_TRUST_DATA_DIR "/trusted-root.pem", ZEL_TRUST_DATA_DIR "/trusted-root.key");
        masthead::MastheadChainSpec chain;
        chain.gatherURL = gatherURL;
        chain.siteName = "Nerio Test";
        chain.server = host;
        pki::WriteFileBytes(
            dir_ / "agent/RavevoRade.ktvp",
            masthead::SignedMastheadFile(spec, masthead::MakeMastheadSigner(root, chain)));
    }

    // A plain request to the server's control port.
    std::string Control(const char* method, const std::string& path, const std::string& body = {}) {
        const std::string url =
            "http://127.0.0.1:" + std::to_string(server_->Port("control")) + path;
        HTTPResponse response;
        HTTPResponseMaker maker;
        HTTPResponseReceiver& receiver =
            maker.SetTargets(NullHTTPResponseReceiver::Instance(), response);
        const HTTPRequestSettings settings;
        if (std::string(method) == "PUT")
            HTTPPut(url, body, receiver, settings);
        else
            HTTPGet(url, receiver, settings);
        EXPECT_EQ(response.statusCode, 200) << method << " " << path;
        return std::string(response.text.View());
    }

    testing_support::TemporarySystemRoot root_;
    testing_support::TemporaryDirectory dir_;
    std::unique_ptr<NodeServer> server_;
};

TEST_F(RevokeCredentialsCommandRun, DeletesTheCredentialsWithTheClientCertificate) {
    for (const char* fips : {"0", "1"}) {
        SCOPED_TRACE(fips);
        WriteMasthead("127.0.0.1", fips);
        const ProgramRun run = RunNerioServiceCommand({"--revokeCredentials"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
    }
    const std::string requests = Control("GET", "/requests");
    const std::string expected =
        std::string(R"("listener":"rest","method":"DELETE","url":")") + kRevokePath + "\"";
    EXPECT_EQ(Count(requests, expected), 2u) << requests;
    EXPECT_EQ(Count(requests, R"("subject":"ZEL Test Client")"), 2u) << requests;
}

TEST_F(RevokeCredentialsCommandRun, TheHostSettingNamesTheRootServer) {
    WriteMasthead("root.invalid");
    ASSERT_TRUE(WriteConfigurationString(2, "NerioAppEnv", "PLATFORM", "HOST", "127.0.0.1"));
    const ProgramRun run = RunNerioServiceCommand({"--revokeCredentials"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
}

// Any other answer than 200 is its status, this client's phrase for it and the body.
TEST_F(RevokeCredentialsCommandRun, ARefusalPrintsTheStatusThePhraseAndTheBody) {
    WriteMasthead("127.0.0.1");
    const struct Case {
        const char* rule;
        const char* errors;
    } cases[] = {
        {R"({"status": 404, "body": ""})", "404: Not Found \n"},
        {R"({"status": 500, "reason": "Oops", "body": "no such user"})",
         "500: Internal Server Error no such user\n"},
        // Another success is still a refusal; a code without a phrase of this client's leaves it
        // empty.
        {R"({"status": 201, "body": "created"})", "201:  created\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        std::string rule = c.rule;
        rule.insert(1, std::string(R"("path": ")") + kRevokePath + "\", ");
        Control("PUT", "/faults", rule);
        const ProgramRun run = RunNerioServiceCommand({"--revokeCredentials"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.errors);
    }
}

TEST_F(RevokeCredentialsCommandRun, WhatFailsBeforeTheRequestIsOneLineOfErrorAndExitCode1) {
    WriteMasthead("127.0.0.1");
    const auto expectFailure = [] {
        const ProgramRun run = RunNerioServiceCommand({"--revokeCredentials"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    };
    {
        SCOPED_TRACE("no key");
        std::filesystem::rename(dir_ / "install/cert/auth_key.key", dir_ / "key");
        expectFailure();
        std::filesystem::rename(dir_ / "key", dir_ / "install/cert/auth_key.key");
    }
    {
        SCOPED_TRACE("not a signed masthead");
        file_test::WriteFile(dir_ / "agent/RavevoRade.ktvp",
                             "Content-Type: text/plain\r\n\r\nx\r\n");
        expectFailure();
    }
    {
        SCOPED_TRACE("no masthead");
        std::filesystem::remove(dir_ / "agent/RavevoRade.ktvp");
        expectFailure();
    }
    EXPECT_EQ(Count(Control("GET", "/requests"), kRevokePath), 0u);
}

// A certificate or key file whose content cannot be read is named in the failure, after the
// crypto library's own text, which names none: three files give the same "no start line".
TEST_F(RevokeCredentialsCommandRun, ACertificateFileThatCannotBeReadIsNamed) {
    WriteMasthead("127.0.0.1");
    for (const char* name : {"auth_cert.crt", "ca.crt", "auth_key.key"}) {
        SCOPED_TRACE(name);
        const std::string file = dir_ / ("install/cert/" + std::string(name));
        const std::string kept = file_test::ReadFile(file);
        file_test::WriteFile(file, "not a certificate\n");
        const ProgramRun run = RunNerioServiceCommand({"--revokeCredentials"});
        file_test::WriteFile(file, kept);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(
            run.errors.ends_with(") (the file \"" + dir_ / "install\\cert\\" + name + "\")\n"))
            << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    }
    EXPECT_EQ(Count(Control("GET", "/requests"), kRevokePath), 0u);
}

} // namespace
