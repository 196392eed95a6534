#include "http/TLSContext.h"

#include "TestServer.h"
#include "crypto/tls/TLSCipherList.h"
#include "foundation/FileTestSupport.h"
#include "http/CurlError.h"
#include "support/NodeServer.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/Certificate.h"

#include <chrono>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <typeinfo>

namespace {

using namespace http_tests;

class TLSContextTest : public ::testing::Test {
protected:
    ~TLSContextTest() override { SetTLSCipherList(""); }
    TestServer& server_ = TestServer::Instance();
};

// The REST set-up: the CA both trusted in the context and sent as the chain certificate.
struct ClientSettings : HTTPRequestSettings {
    explicit ClientSettings(const std::string& client, const std::string& key = {}) {
        trustedCertificate = Certificate("ca");
        extraChainCertificate = Certificate("ca");
        if (!client.empty()) {
            clientCertificate = Certificate(client);
            privateKey = PrivateKey(key.empty() ? client : key);
        }
    }
};

TEST_F(TLSContextTest, TheServerSeesTheClientCertificateItRequires) {
    ClientSettings settings("client");
    const Fetched echo = Fetch(server_.URL("mtls", "/echo"), settings);
    EXPECT_EQ(echo.status, 200u);
    EXPECT_NE(echo.body.find("\"subject\":\"nerio-test-client\""), std::string::npos) << echo.body;
    EXPECT_NE(echo.body.find("\"issuer\":\"Nerio Test CA\""), std::string::npos) << echo.body;
}

TEST_F(TLSContextTest, AMissingOrForeignClientCertificateIsRefused) {
    ClientSettings cases[] = {ClientSettings(""), ClientSettings("rogue-client"),
                              ClientSettings("client")};
    // A certificate without its key presents nothing.
    cases[2].privateKey = nullptr;
    for (const auto& settings : cases) {
        const Outcome outcome = FetchOutcome(server_.URL("mtls", "/echo"), settings);
        const std::int32_t code = outcome.code;
        // The server ends the handshake, or (TLS 1.3) the connection right after it.
        EXPECT_TRUE(code == CURLE_SSL_CONNECT_ERROR || code == CURLE_RECV_ERROR ||
                    code == CURLE_GOT_NOTHING)
            << outcome.message;
    }
}

TEST_F(TLSContextTest, OnlyTheGivenCAIsTrusted) {
    struct Case {
        const char* name;
        X509* trusted;
        bool caFile;
        std::int32_t code;
    } cases[] = {
        {"trusted certificate", Certificate("ca"), false, 0},
        {"CA file", nullptr, true, 0},
        {"another CA", Certificate("rogue-ca"), false, CURLE_PEER_FAILED_VERIFICATION},
        {"no CA at all", nullptr, false, CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const auto& c : cases) {
        TrustingSettings settings;
        if (!c.caFile)
            settings.caInfoPath = nullptr;
        settings.trustedCertificate = c.trusted;
        const Outcome outcome = FetchOutcome(server_.URL("https", "/echo"), settings);
        EXPECT_EQ(outcome.code, c.code) << c.name << ": " << outcome.message;
    }
}

TEST_F(TLSContextTest, TheHostNameMustMatchUnlessNotChecked) {
    testing_support::NodeServer otherHost(
        testing_support::ServerFixturePath("http-test-server.js"),
        {"--cert", CertificateFile("other-host.crt"), "--key", CertificateFile("other-host.key")});
    const std::string url = "https://127.0.0.1:" + std::to_string(otherHost.Port("https")) + "/";
    TrustingSettings settings;
    const Outcome outcome = FetchOutcome(url, settings);
    EXPECT_EQ(outcome.code, CURLE_PEER_FAILED_VERIFICATION) << outcome.message;
    EXPECT_NE(outcome.message.find("127.0.0.1"), std::string::npos) << outcome.message;
    settings.verifyHost = false;
    EXPECT_EQ(FetchOutcome(url, settings).code, 0);
}

TEST_F(TLSContextTest, AnExpiredServerCertificateIsRefused) {
    namespace pki = testing_support::pki;
    // Issued by the trusted test CA for 127.0.0.1, and expired yesterday.
    const pki::Identity ca{
        pki::Certificate::FromPem(file_test::ReadFile(CertificateFile("ca.crt"))),
        pki::Key::FromPem(file_test::ReadFile(CertificateFile("ca.key")))};
    pki::CertificateSpec spec = pki::LeafSpec(pki::CommonName("localhost"));
    spec.notBefore = pki::Now() - std::chrono::days(30);
    spec.notAfter = pki::Now() - std::chrono::days(1);
    spec.extendedKeyUsage = {"serverAuth"};
    spec.subjectAltNames = {pki::IpAddress("127.0.0.1")};
    const pki::Key key = pki::Key::Generate();
    testing_support::TemporaryDirectory folder;
    file_test::WriteFile(folder / "expired.crt", pki::IssueCertificate(spec, key, ca).Pem());
    file_test::WriteFile(folder / "expired.key", key.PrivatePem());
    testing_support::NodeServer expired(
        testing_support::ServerFixturePath("http-test-server.js"),
        {"--cert", folder / "expired.crt", "--key", folder / "expired.key"});
    const std::string url = "https://127.0.0.1:" + std::to_string(expired.Port("https")) + "/";

    TrustingSettings settings;
    const Outcome outcome = FetchOutcome(url, settings);
    EXPECT_EQ(outcome.code, CURLE_PEER_FAILED_VERIFICATION) << outcome.message;
    EXPECT_NE(outcome.message.find("certificate has expired"), std::string::npos)
        << outcome.message;
    settings.verifyPeer = false;
    EXPECT_EQ(FetchOutcome(url, settings).code, 0);
}

TEST_F(TLSContextTest, TheTLS12RuleRefusesAnOlderServer) {
    // TLS 1.1 needs the lowest security level, which the cipher list can grant.
    SetTLSCipherList("DEFAULT@SECLEVEL=0");
    TrustingSettings settings;
    const Fetched echo = Fetch(server_.URL("tls11", "/echo"), settings);
    EXPECT_NE(echo.body.find("\"protocol\":\"TLSv1.1\""), std::string::npos) << echo.body;
    settings.requireTLS12 = true;
    EXPECT_EQ(FetchOutcome(server_.URL("tls11", "/echo"), settings).code, CURLE_SSL_CONNECT_ERROR);
    EXPECT_EQ(FetchOutcome(server_.URL("https", "/echo"), settings).code, 0);
}

TEST_F(TLSContextTest, ARefusedPieceFailsTheRequestWithItsOwnError) {
    testing_support::TemporaryDirectory folder;
    // An RSA key of 1024 bits is below the TLS library's security level.
    const std::string weakKey = folder / "weak.key";
    const std::string weakCertificate = folder / "weak.crt";
    const std::vector<std::vector<std::string>> commands = {
        {"genpkey", "-quiet", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out",
         weakKey},
        {"req", "-x509", "-key", weakKey, "-out", weakCertificate, "-subj", "/CN=weak", "-days",
         "2"},
    };
    for (const auto& command : commands)
        ASSERT_EQ(testing_support::RunProgram("/usr/bin/openssl", command).exitCode, 0);
    AutoX509 weak = ReadX509FromPEMFile(weakCertificate);

    const auto failureOf = [&](const HTTPRequestSettings& settings) -> std::string {
        try {
            Fetch(server_.URL("mtls", "/echo"), settings);
        } catch (const OpenSSLError& error) {
            return typeid(error).name();
        } catch (const std::exception& error) {
            return std::string("other: ") + error.what();
        }
        return "none";
    };
    ClientSettings mismatched("client", "rogue-client");
    EXPECT_EQ(failureOf(mismatched), typeid(SSL_CTX_use_PrivateKeyFailed).name());

    ClientSettings tooWeak("client");
    tooWeak.clientCertificate = weak.get();
    EXPECT_EQ(failureOf(tooWeak), typeid(SSL_CTX_use_certificateFailed).name());

    ClientSettings good("client");
    SetTLSCipherList("NO-SUCH-CIPHER");
    EXPECT_EQ(failureOf(good), typeid(SSL_CTX_set_cipher_listFailed).name());
    SetTLSCipherList("");
    EXPECT_EQ(failureOf(good), "none");
}

TEST_F(TLSContextTest, AVerifyCallbackReplacesChainVerification) {
    struct Case {
        const char* name;
        HTTPVerifyCallback callback;
        std::int32_t code;
    } cases[] = {
        {"accepts", [](X509_STORE_CTX*, void*) { return true; }, 0},
        {"refuses", [](X509_STORE_CTX*, void*) { return false; }, CURLE_PEER_FAILED_VERIFICATION},
        {"throws",
         [](X509_STORE_CTX*, void* data) -> bool {
             throw std::runtime_error(static_cast<const char*>(data));
         },
         CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const auto& c : cases) {
        // Trusting another CA: only the callback can accept the server.
        HTTPRequestSettings settings;
        settings.trustedCertificate = Certificate("rogue-ca");
        settings.verifyCallback = c.callback;
        settings.verifyCallbackData = const_cast<char*>(c.name);
        const Outcome outcome = FetchOutcome(server_.URL("https", "/echo"), settings);
        EXPECT_EQ(outcome.code, c.code) << c.name << ": " << outcome.message;
    }
}

} // namespace
