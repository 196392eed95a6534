// The sender on its connections: proxies, replaying a body on a new connection, the back
// channel, kept sockets.
#include "TestServer.h"
#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/URLCoding.h"
#include "foundation/logging/RequirementFailure.h"
#include "foundation/streams/ConstDataReader.h"
#include "http/CurlError.h"
#include "http/HTTPRequestSender.h"
#include "platform/ConfigurationKey.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <curl/curl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

using namespace http_tests;

class HTTPRequestSenderConnectionTest : public ::testing::Test {
protected:
    TestServer& server_ = TestServer::Instance();
    std::string ProxyURL(const std::string& credentials) const {
        return "http://" + credentials + "127.0.0.1:" + std::to_string(server_.Port("proxy"));
    }
};

TEST_F(HTTPRequestSenderConnectionTest, RequestsGoThroughAnAuthenticatingProxy) {
    struct Case {
        const char* name;
        std::string url;
        bool tunnel;
        const char* credentials;
        const char* proxyAuth;
        std::uint32_t status; // 0: the request fails
    } cases[] = {
        {"direct", server_.URL("http", "/echo"), false, "proxy-user:proxy-password@", "", 200},
        {"tunnel", server_.URL("https", "/echo"), true, "proxy-user:proxy-password@", "", 200},
        {"listed schemes", server_.URL("http", "/echo"), false, "proxy-user:proxy-password@",
         " NTLM, ,basic ", 200},
        {"wrong password", server_.URL("http", "/echo"), false, "proxy-user:wrong@", "", 407},
        {"no credentials", server_.URL("http", "/echo"), false, "", "", 407},
        {"tunnel refused", server_.URL("https", "/echo"), true, "", "", 0},
    };
    for (const auto& c : cases) {
        TrustingSettings settings;
        settings.proxy = ProxyURL(c.credentials);
        settings.proxyTunnel = c.tunnel;
        settings.proxyAuth = c.proxyAuth;
        if (c.status == 0) {
            EXPECT_NE(FetchOutcome(c.url, settings).code, 0) << c.name;
            continue;
        }
        const Fetched fetched = Fetch(c.url, settings);
        EXPECT_EQ(fetched.status, c.status) << c.name;
    }
    const std::string log = server_.Control("GET", "/requests");
    EXPECT_NE(log.find("\"method\":\"CONNECT\""), std::string::npos);
}

TEST_F(HTTPRequestSenderConnectionTest, AProxySchemeListNamingNoKnownSchemeIsARequirementFailure) {
    HTTPRequestSettings settings;
    settings.proxy = ProxyURL("");
    settings.proxyAuth = "kerberos, ,";
    HTTPRequestSender sender(settings);
    try {
        sender.Begin("GET", server_.URL("http", "/echo"));
        FAIL() << "the list was taken";
    } catch (const RequirementFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("filteredAuth != CURLAUTH_NONE"),
                  std::string::npos)
            << failure.what();
    }
}

// FIPS mode takes Digest out of the proxy schemes: a proxy that offers Digest and Basic gets
// Basic, and a list of Digest schemes alone is refused. The mode is set once per process, so each
// mode is one run of the probe, which prints the scheme of each attempt the proxy saw.
TEST(HTTPRequestSenderProxySchemes, FipsModeNeverAnswersAProxyByDigest) {
    testing_support::TemporarySystemRoot root;
    const std::string refused = ": -> Requirement failure at .*\\(filteredAuth != CURLAUTH_NONE\\)";
    struct Case {
        const char* mode;
        std::vector<std::string> lists;
        std::vector<std::string> lines; // patterns
    } cases[] = {
        {"fips",
         {"digest, basic", "Basic,DIGEST_IE", "digest", "digest_ie"},
         {"fips=1", "digest, basic: Basic -> 200", "Basic,DIGEST_IE: Basic -> 200",
          "digest" + refused, "digest_ie" + refused}},
        {"normal",
         {"digest, basic", "digest_ie"},
         {"fips=0", "digest, basic: none Digest -> 200", "digest_ie: none Digest -> 200"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{c.mode};
        arguments.insert(arguments.end(), c.lists.begin(), c.lists.end());
        const auto run = testing_support::RunProgram(
            testing_support::ProgramDirectory() + "/http_proxy_auth_probe", arguments);
        EXPECT_EQ(run.exitCode, 0) << c.mode;
        std::vector<std::string> lines;
        std::istringstream output(run.output);
        for (std::string line; std::getline(output, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.mode << ":\n" << run.output;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i])))
                << c.mode << ": " << lines[i];
    }
}

TEST_F(HTTPRequestSenderConnectionTest, WithoutAProxyConnectionCloseIsNotSent) {
    for (const bool proxy : {false, true}) {
        HTTPRequestSettings settings;
        if (proxy)
            settings.proxy = ProxyURL("proxy-user:proxy-password@");
        const Fetched echo = Fetch(server_.URL("http", "/echo"), settings);
        EXPECT_EQ(echo.body.find("\"Connection\",\"close\"") != std::string::npos, proxy)
            << echo.body;
    }
}

// A body sent again on the new connection of a redirect that keeps the method (307).
class ReplayTest : public HTTPRequestSenderConnectionTest {
protected:
    testing_support::TemporarySystemRoot root_;
    void SetPostBuffer(const std::string& bytes) {
        ASSERT_TRUE(WriteConfigurationString(2, "HTTPRequestSender", "PostBuffer", "Bytes", bytes));
    }
};

TEST_F(ReplayTest, ABodyIsReplayedWhileNoByteBeyondTheBufferHasGoneOut) {
    struct Case {
        const char* postBuffer;
        std::size_t bodySize;
        const char* method;
        std::int32_t code;
    } cases[] = {
        {"1048576", 1000, "PUT", 0},
        {"1000", 1000, "PUT", 0}, // exactly filling the buffer
        {"0", 0, "GET", 0},
        {"0", 0, "PUT", 0},
        {"100", 1000, "PUT", CURLE_ABORTED_BY_CALLBACK},
        {"0", 1, "PUT", CURLE_ABORTED_BY_CALLBACK},
    };
    for (const auto& c : cases) {
        SetPostBuffer(c.postBuffer);
        HTTPRequestSettings settings;
        const std::string body(c.bodySize, 'r');
        const std::string url = server_.URL("http", "/redirect/2?code=307&close=1&to=/echo");
        if (c.code != 0) {
            const Outcome outcome = FetchOutcome(url, settings, c.method, body);
            const std::string& message = outcome.message;
            EXPECT_EQ(outcome.code, c.code) << c.postBuffer << " " << c.bodySize;
            EXPECT_EQ(
                message.rfind("HTTP Error 42: Operation was aborted by an application callback", 0),
                0u)
                << message;
            continue;
        }
        const Fetched echo = Fetch(url, settings, c.method, body);
        EXPECT_EQ(echo.status, 200u) << c.postBuffer << " " << c.bodySize;
        EXPECT_NE(echo.body.find("\"bodyLength\":" + std::to_string(c.bodySize) + ","),
                  std::string::npos)
            << c.postBuffer << " " << echo.body.substr(0, 200);
    }
}

TEST_F(ReplayTest, ABodyLargerThanTheBufferStreamsWithoutBeingKept) {
    SetPostBuffer("4096");
    HTTPRequestSettings settings;
    HTTPRequestSender sender(settings);
    EXPECT_EQ(sender.PostBufferSize(), 4096u);
    const std::string body(3 * 1024 * 1024 + 17, 'b');
    const Fetched echo = Fetch(server_.URL("http", "/echo"), settings, "PUT", body);
    EXPECT_NE(echo.body.find("\"bodyLength\":" + std::to_string(body.size()) + ","),
              std::string::npos);
}

// What the back-channel server reports of the last connection it served, once every connection
// it has served is closed.
std::string BackChannelReport(TestServer& server) {
    const std::string now = server.Control("GET", "/backchannel");
    std::size_t connections = 0;
    for (std::size_t at = now.find("\"request\""); at != std::string::npos;
         at = now.find("\"request\"", at + 1))
        ++connections;
    const std::string report =
        server.Control("GET", "/backchannel?timeoutMs=3000&ended=" + std::to_string(connections));
    return report.substr(report.rfind("{\"request\""));
}

TEST_F(HTTPRequestSenderConnectionTest, TheBackChannelReportsEachChunkOnTheResponseConnection) {
    const std::string direct = server_.URL("backchannel", "/?chunks=16384,100&pauseMs=50");
    // After a redirect the connection of the redirect stays open beside the response's.
    const std::string redirected = server_.URL(
        "http", "/redirect/1?to=" + std::string(URLEncode(direct, IdentifierCharacters()).View()));
    for (const auto& url : {direct, redirected}) {
        HTTPRequestSettings settings;
        settings.throttle.dynamic.enabled = true;
        const Fetched fetched = Fetch(url, settings);
        EXPECT_EQ(fetched.body.size(), 16484u) << url;
        const std::string report = BackChannelReport(server_);
        EXPECT_NE(report.find("\"openingByte\":0"), std::string::npos) << report;
        // One record per piece as it arrived, adding up to the body.
        std::uint64_t total = 0;
        const std::regex size("\"size\":(\\d+)");
        for (auto match = std::sregex_iterator(report.begin(), report.end(), size);
             match != std::sregex_iterator(); ++match)
            total += std::stoull((*match)[1]);
        EXPECT_EQ(total, 16484u) << report;
        EXPECT_NE(report.find("\"trailingBytes\":0"), std::string::npos) << report;
    }
}

TEST_F(HTTPRequestSenderConnectionTest,
       TheBackChannelOpensOnlyOnItsExactHeaderUnderDynamicThrottling) {
    struct Case {
        const char* header;
        bool dynamic;
    } cases[] = {
        {"X-Zel-SendBackChannel:%201", true},
        {"x-zel-sendbackchannel:%20%201", true},
        {"x-zel-sendbackchannel:%201", false},
    };
    for (const auto& c : cases) {
        HTTPRequestSettings settings;
        settings.throttle.dynamic.enabled = c.dynamic;
        Fetch(server_.URL("backchannel", std::string("/?chunks=10&header=") + c.header), settings);
        const std::string report = BackChannelReport(server_);
        EXPECT_NE(report.find("\"received\":\"\""), std::string::npos) << c.header << report;
    }
}

std::size_t OpenDescriptors() {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST_F(HTTPRequestSenderConnectionTest, AKeptSocketIsClosedWithItsSender) {
    HTTPRequestSettings settings;
    settings.keepSocket = true;
    Fetch(server_.URL("http", "/echo"), settings); // opens what a first request opens
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Fetch(server_.URL("http", "/redirect/2?close=1"), settings).status, 200u);
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
