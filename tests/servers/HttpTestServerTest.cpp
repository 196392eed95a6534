#include "Fetch.h"
#include "Pattern.h"
#include "RawConnection.h"
#include "TestCertificates.h"
#include "foundation/FileTestSupport.h"
#include "support/NodeServer.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace server_tests;
using testing::HasSubstr;
using testing::Not;
using testing_support::NodeServer;
using testing_support::ServerFixturePath;

class HttpTestServerTest : public ::testing::Test {
protected:
    std::string Url(const std::string& path) { return LocalURL(server.Port("http"), path); }
    Fetched Control(const std::string& path) {
        return Fetch(LocalURL(server.Port("control"), path));
    }

    NodeServer server{ServerFixturePath("http-test-server.js")};
};

TEST_F(HttpTestServerTest, EchoReportsMethodTargetHeadersInArrivalOrderAndBody) {
    FetchOptions options;
    options.method = "PUT";
    options.body = "payload";
    options.headers = {"X-Second: 2", "x-first: 1"};
    const Fetched echo = Fetch(Url("/any/where?x=1%202"), options);

    ASSERT_EQ(echo.result, CURLE_OK) << echo.error;
    EXPECT_EQ(echo.status, 200);
    EXPECT_THAT(echo.body, HasSubstr(R"("method":"PUT","url":"/any/where?x=1%202")"));
    EXPECT_THAT(echo.body, HasSubstr(R"(["X-Second","2"],["x-first","1"])"));
    EXPECT_THAT(echo.body, HasSubstr(R"("body":"payload","bodyLength":7)"));
    EXPECT_THAT(echo.body, HasSubstr(R"("tls":null)"));
}

TEST_F(HttpTestServerTest, StatusRouteAnswersTheCodeWithTheGivenOrStandardPhrase) {
    struct Case {
        std::string path;
        long status;
        std::string statusLine;
        std::string body;
    };
    const Case cases[] = {
        {"/status/404?reason=Nope", 404, "HTTP/1.1 404 Nope\r\n", ""},
        {"/status/302", 302, "HTTP/1.1 302 Found\r\n", ""},
        {"/status/503?body=later", 503, "HTTP/1.1 503 Service Unavailable\r\n", "later"},
    };
    for (const Case& c : cases) {
        const Fetched answer = Fetch(Url(c.path));
        ASSERT_EQ(answer.result, CURLE_OK) << c.path << ": " << answer.error;
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_TRUE(answer.head.starts_with(c.statusLine)) << answer.head;
        EXPECT_EQ(answer.body, c.body) << c.path;
    }
}

TEST_F(HttpTestServerTest, RespondRouteSendsTheHeadAsGivenAndCloses) {
    const std::string framing = "Connection: close\r\n\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {"/respond?status=HTTP/1.1%20%20404%20%20%20Not%20Found",
         "HTTP/1.1  404   Not Found\r\nContent-Length: 0\r\n" + framing},
        {"/respond?status=ICY%20200%20OK&body=x",
         "ICY 200 OK\r\nContent-Length: 1\r\n" + framing + "x"},
        {"/respond?status=garbage", "garbage\r\nContent-Length: 0\r\n" + framing},
        {"/respond?interim=HTTP/1.1%20100%20Continue&header=Set-Cookie:%20a=1"
         "&header=set-cookie:%20b=2",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\n"
         "Content-Length: 0\r\n" +
             framing},
        {"/respond?header=Content-Length:%2010&body=abc",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n" + framing + "abc"},
    };
    for (const auto& [target, expected] : cases) {
        RawConnection connection(server.Port("http"));
        connection.Send(GetRequest(target));
        EXPECT_EQ(connection.ReceiveAll(), expected) << target;
    }
}

TEST_F(HttpTestServerTest, RedirectChainEndsAtItsTargetOnOneConnectionOrOnePerHop) {
    const std::pair<std::string, long> cases[] = {{"", 1}, {"&close=1", 4}};
    for (const auto& [close, connections] : cases) {
        const Fetched followed =
            Fetch(Url("/redirect/3?to=/echo/end" + close), {.followRedirects = true});

        ASSERT_EQ(followed.result, CURLE_OK) << followed.error;
        EXPECT_EQ(followed.status, 200);
        EXPECT_EQ(followed.redirects, 3);
        EXPECT_EQ(followed.connections, connections) << close;
        EXPECT_THAT(followed.head,
                    HasSubstr("HTTP/1.1 302 Found\r\nLocation: /redirect/2?to=/echo/end" + close));
        EXPECT_THAT(followed.body, HasSubstr(R"("url":"/echo/end")"));
    }
}

TEST_F(HttpTestServerTest, Redirect307LeadsThePutAndItsBodyToTheTarget) {
    FetchOptions options;
    options.followRedirects = true;
    options.method = "PUT";
    options.body = "replayed body";
    const Fetched followed = Fetch(Url("/redirect/2?code=307&to=/echo/put"), options);

    ASSERT_EQ(followed.result, CURLE_OK) << followed.error;
    EXPECT_THAT(followed.head, HasSubstr("HTTP/1.1 307 Temporary Redirect\r\n"));
    EXPECT_THAT(followed.body, HasSubstr(R"("method":"PUT","url":"/echo/put")"));
    EXPECT_THAT(followed.body, HasSubstr(R"("body":"replayed body")"));
}

TEST_F(HttpTestServerTest, BytesRouteStreamsThePatternWithALengthOrChunked) {
    // Longer than the server's 1028096-byte block, so the block is sent more than once.
    const std::size_t size = 3000000;
    const Fetched sized = Fetch(Url("/bytes/" + std::to_string(size)));
    ASSERT_EQ(sized.result, CURLE_OK) << sized.error;
    EXPECT_THAT(sized.head, HasSubstr("Content-Length: 3000000\r\n"));
    EXPECT_TRUE(sized.body == Pattern(0, size));

    const Fetched chunked = Fetch(Url("/bytes/" + std::to_string(size) + "?chunked=1"));
    ASSERT_EQ(chunked.result, CURLE_OK) << chunked.error;
    EXPECT_THAT(chunked.head, HasSubstr("Transfer-Encoding: chunked\r\n"));
    EXPECT_TRUE(chunked.body == Pattern(0, size));
}

TEST_F(HttpTestServerTest, ClientLeavingInTheMiddleOfAHugeBodyLeavesTheServerServing) {
    {
        RawConnection connection(server.Port("http"));
        connection.Send(GetRequest("/bytes/100000000000"));
        EXPECT_THAT(connection.ReceiveSome(), HasSubstr("Content-Length: 100000000000\r\n"));
    } // closed with unread data: the server's next write meets a reset
    const Fetched later = Fetch(Url("/echo/later"));

    EXPECT_THAT(later.body, HasSubstr(R"("url":"/echo/later")"));
}

TEST_F(HttpTestServerTest, BytesRouteFaultsBreakTheResponseAsAsked) {
    struct Case {
        std::string query;
        CURLcode result;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {"truncate=500", CURLE_PARTIAL_FILE, 200, Pattern(0, 500)},
        {"stall=headers", CURLE_OPERATION_TIMEDOUT, 0, ""},
        {"stall=10", CURLE_OPERATION_TIMEDOUT, 200, Pattern(0, 10)},
        {"status=503&reason=Busy&body=later", CURLE_OK, 503, "later"},
        {"extra=500", CURLE_OK, 200, Pattern(0, 1000)},
        {"truncate=many", CURLE_OK, 400, R"(fault "truncate" must be a whole number, not "many")"},
    };
    for (const Case& c : cases) {
        // Only a stalled answer waits out the client's (short) patience.
        FetchOptions options;
        if (c.result == CURLE_OPERATION_TIMEDOUT)
            options.timeout = std::chrono::milliseconds(500);
        const Fetched answer = Fetch(Url("/bytes/1000?" + c.query), options);
        EXPECT_EQ(answer.result, c.result) << c.query << ": " << answer.error;
        EXPECT_EQ(answer.status, c.status) << c.query;
        EXPECT_TRUE(answer.body == c.body) << c.query << ": " << answer.body.size() << " bytes";
    }
}

TEST_F(HttpTestServerTest, EndlessFaultSendsBodyBytesWithoutEnd) {
    RawConnection connection(server.Port("http"));
    connection.Send(GetRequest("/bytes/10?endless=1"));
    std::string received;
    while (received.size() < 300000) {
        const std::string more = connection.ReceiveSome();
        ASSERT_FALSE(more.empty()) << received.size() << " bytes, then nothing";
        received += more;
    }
    const std::string head = received.substr(0, received.find("\r\n\r\n"));
    EXPECT_THAT(head, HasSubstr("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(head, HasSubstr("Transfer-Encoding: chunked"));
    EXPECT_THAT(head, Not(HasSubstr("Content-Length")));
}

TEST_F(HttpTestServerTest, TrickleFaultSendsOnePieceASecond) {
    using namespace std::chrono;
    struct Case {
        const char* query;
        const char* opening; // what arrives at once ends so
        std::string next;    // what follows a second later
    } cases[] = {
        {"trickle=head", "HTTP/1.1 200 OK\r\n", "X-Trickle: 0\r\n"},
        {"trickle=body", "\r\n\r\n", Pattern(0, 1)},
    };
    for (const Case& c : cases) {
        RawConnection connection(server.Port("http"));
        connection.Send(GetRequest(std::string("/bytes/1000?") + c.query));
        const std::string opening = connection.ReceiveUntil(c.opening);
        EXPECT_TRUE(opening.starts_with("HTTP/1.1 200 OK\r\n")) << c.query << ": " << opening;
        EXPECT_TRUE(opening.ends_with(c.opening)) << c.query << ": " << opening;
        const auto start = steady_clock::now();
        EXPECT_EQ(connection.ReceiveSome(), c.next) << c.query;
        const auto took = steady_clock::now() - start;
        EXPECT_GT(took, milliseconds(500)) << c.query;
        EXPECT_LT(took, milliseconds(2000)) << c.query;
    }
}

TEST_F(HttpTestServerTest, ResetFaultAbortsTheConnectionAfterThePartSent) {
    const Fetched answer = Fetch(Url("/bytes/1000?reset=500"));

    EXPECT_EQ(answer.result, CURLE_RECV_ERROR) << answer.error;
    EXPECT_THAT(answer.error, HasSubstr("reset"));
    EXPECT_LE(answer.body.size(), 500u);
    EXPECT_TRUE(answer.body == Pattern(0, answer.body.size()));
}

TEST_F(HttpTestServerTest, CorruptFaultFlipsOnlyTheChosenByte) {
    const Fetched answer = Fetch(Url("/bytes/1000?corrupt=17"));

    ASSERT_EQ(answer.result, CURLE_OK) << answer.error;
    std::string expected = Pattern(0, 1000);
    expected[17] = static_cast<char>(~expected[17]);
    EXPECT_TRUE(answer.body == expected);
}

TEST_F(HttpTestServerTest, ExtraFaultSendsBytesBeyondTheAnnouncedLength) {
    RawConnection connection(server.Port("http"));
    connection.Send(GetRequest("/bytes/1000?extra=5"));
    const std::string response = connection.ReceiveAll();

    const std::size_t bodyStart = response.find("\r\n\r\n") + 4;
    EXPECT_THAT(response.substr(0, bodyStart), HasSubstr("Content-Length: 1000\r\n"));
    EXPECT_TRUE(response.substr(bodyStart) == Pattern(0, 1000) + "XXXXX");
}

TEST_F(HttpTestServerTest, DelayFaultHoldsTheAnswerBack) {
    const auto start = std::chrono::steady_clock::now();
    const Fetched answer = Fetch(Url("/bytes/10?delayMs=300"));

    EXPECT_EQ(answer.result, CURLE_OK) << answer.error;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(HttpTestServerTest, BigHeaderRouteSendsAOneMebibyteHeaderLine) {
    RawConnection connection(server.Port("http"));
    connection.Send(GetRequest("/big-header"));
    const std::string response = connection.ReceiveUntil("\r\n\r\n");

    EXPECT_THAT(response, HasSubstr("\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n"));
}

TEST_F(HttpTestServerTest, BackChannelAnswersWithTheAskedChunksAndItsOpeningHeader) {
    RawConnection connection(server.Port("backchannel"));
    connection.Send(GetRequest("/?chunks=16384,100&pauseMs=20"));
    const std::string head = connection.ReceiveUntil("\r\n\r\n");
    ASSERT_THAT(head, HasSubstr("Content-Length: 16484\r\nx-zel-sendbackchannel: 1\r\n\r\n"));
    std::string body = head.substr(head.find("\r\n\r\n") + 4);
    while (body.size() < 16484) {
        const std::string piece = connection.ReceiveSome();
        ASSERT_FALSE(piece.empty());
        body += piece;
    }
    EXPECT_TRUE(body == Pattern(0, 16484));
}

TEST_F(HttpTestServerTest, BackChannelReportShowsWhatEndedConnectionsSentAfterTheirRequest) {
    // The opening byte, the records (16384 bytes, 1000 us) and (100 bytes, 70000 us) in
    // big-endian, and one byte too few for a third record.
    const std::string sent = std::string("\x00", 1) + std::string("\x00\x00\x40\x00", 4) +
                             std::string("\x00\x00\x03\xe8", 4) +
                             std::string("\x00\x00\x00\x64", 4) +
                             std::string("\x00\x01\x11\x70", 4) + "?";
    {
        RawConnection connection(server.Port("backchannel"));
        connection.Send(GetRequest("/?chunks=3&pauseMs=0&header=X-Zel-SendBackChannel:%20%201"));
        EXPECT_THAT(connection.ReceiveUntil("\r\n\r\n"),
                    HasSubstr("Content-Length: 3\r\nX-Zel-SendBackChannel:  1\r\n\r\n"));
        connection.Send(sent);
    }
    const Fetched report = Control("/backchannel?ended=1");

    ASSERT_EQ(report.result, CURLE_OK) << report.error;
    EXPECT_THAT(report.body, HasSubstr(R"("request":"GET /?chunks=3&pauseMs=0&header=)"));
    EXPECT_THAT(report.body,
                HasSubstr(R"("ended":true,"received":"0000004000000003e800000064000111703f")"));
    EXPECT_THAT(report.body, HasSubstr(R"("openingByte":0,"records":[{"size":16384,)"
                                       R"("elapsedMicroseconds":1000},{"size":100,)"
                                       R"("elapsedMicroseconds":70000}],"trailingBytes":1})"));
}

TEST_F(HttpTestServerTest, ProxyTunnelAsksForCredentialsThenConnects) {
    FetchOptions options;
    options.proxy = LocalURL(server.Port("proxy"), "");
    options.tunnel = true;
    const Fetched refused = Fetch(Url("/echo/tunnelled"), options);
    options.proxyCredentials = "proxy-user:proxy-password";
    const Fetched tunnelled = Fetch(Url("/echo/tunnelled"), options);

    EXPECT_NE(refused.result, CURLE_OK);
    EXPECT_THAT(refused.head, HasSubstr("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                        "Proxy-Authenticate: Basic realm=\"nerio-test\"\r\n"));
    ASSERT_EQ(tunnelled.result, CURLE_OK) << tunnelled.error;
    EXPECT_THAT(tunnelled.head, HasSubstr("HTTP/1.1 200 Connection Established\r\n"));
    EXPECT_THAT(tunnelled.body, HasSubstr(R"("url":"/echo/tunnelled")"));
    const std::string connect = R"("listener":"proxy","method":"CONNECT","url":"127.0.0.1:)" +
                                std::to_string(server.Port("http")) + "\"";
    const std::string log = Control("/requests").body;
    EXPECT_THAT(log, HasSubstr(connect));
    EXPECT_THAT(log, HasSubstr(R"("authorized":false)"));
    EXPECT_THAT(log, HasSubstr(R"("authorized":true)"));
}

TEST_F(HttpTestServerTest, ProxyForwardsPlainRequestsWithoutItsOwnCredentials) {
    FetchOptions options;
    options.proxy = LocalURL(server.Port("proxy"), "");
    options.proxyCredentials = "proxy-user:wrong";
    const Fetched refused = Fetch(Url("/echo/forwarded"), options);
    options.proxyCredentials = "proxy-user:proxy-password";
    options.headers = {"X-Second: 2", "x-first: 1"};
    const Fetched forwarded = Fetch(Url("/echo/forwarded?q"), options);

    EXPECT_EQ(refused.status, 407);
    ASSERT_EQ(forwarded.result, CURLE_OK) << forwarded.error;
    EXPECT_THAT(forwarded.body, HasSubstr(R"("method":"GET","url":"/echo/forwarded?q")"));
    EXPECT_THAT(forwarded.body, HasSubstr(R"(["X-Second","2"],["x-first","1"])"));
    EXPECT_THAT(forwarded.body, Not(HasSubstr("Proxy-Authorization")));
}

TEST_F(HttpTestServerTest, ProxyReachesNoOtherMachine) {
    FetchOptions options;
    options.proxy = LocalURL(server.Port("proxy"), "");
    options.proxyCredentials = "proxy-user:proxy-password";
    options.tunnel = true;
    const Fetched tunnel = Fetch("http://192.0.2.1:80/", options);
    options.tunnel = false;
    const Fetched forwarded = Fetch("http://192.0.2.1:80/", options);

    EXPECT_THAT(tunnel.head, HasSubstr("HTTP/1.1 403 Forbidden\r\n"));
    EXPECT_EQ(forwarded.status, 403);
}

TEST_F(HttpTestServerTest, RequestLogListsEveryRequestUntilCleared) {
    FetchOptions options;
    options.method = "POST";
    options.body = "12345";
    Fetch(Url("/first"), options);
    Fetch(Url("/status/500"));

    const std::string log = Control("/requests").body;
    EXPECT_THAT(log, HasSubstr(R"({"listener":"http","method":"POST","url":"/first",)"));
    EXPECT_THAT(log, HasSubstr(R"("bodyLength":5)"));
    EXPECT_THAT(log, HasSubstr(R"("url":"/status/500")"));
    EXPECT_EQ(Fetch(LocalURL(server.Port("control"), "/requests"), {.method = "DELETE"}).status,
              200);
    EXPECT_EQ(Control("/requests").body, R"({"requests":[]})");
}

TEST_F(HttpTestServerTest, ServerWithoutCertificatesHasNoTlsListeners) {
    EXPECT_THROW(server.Port("https"), std::out_of_range);
    EXPECT_THROW(server.Port("mtls"), std::out_of_range);
    EXPECT_THROW(server.Port("tls11"), std::out_of_range);
}

TEST(HttpTestServerOptionsTest, CommandLineWinsOverTheConfigurationFile) {
    testing_support::TemporaryDirectory folder;
    file_test::WriteFile(folder / "options.json", R"({"proxyCredentials":"file:one"})");
    NodeServer server(ServerFixturePath("http-test-server.js"),
                      {"--config", folder / "options.json", "--proxy-credentials=cli:two"});
    FetchOptions options;
    options.proxy = LocalURL(server.Port("proxy"), "");

    options.proxyCredentials = "file:one";
    EXPECT_EQ(Fetch(LocalURL(server.Port("http"), "/echo"), options).status, 407);
    options.proxyCredentials = "cli:two";
    EXPECT_EQ(Fetch(LocalURL(server.Port("http"), "/echo"), options).status, 200);
}

TEST(HttpTestServerOptionsTest, UnknownOptionInTheFileStopsTheStart) {
    testing_support::TemporaryDirectory folder;
    file_test::WriteFile(folder / "options.json", R"({"proxyCredential":"a:b"})");

    EXPECT_THAT(
        [&] {
            NodeServer(ServerFixturePath("http-test-server.js"),
                       {"--config", folder / "options.json"});
        },
        testing::ThrowsMessage<std::runtime_error>(HasSubstr("exit code 2")));
}

class HttpTestServerTlsTest : public ::testing::Test {
protected:
    FetchOptions Trusting() { return certificates.Trusting(); }
    FetchOptions WithClient(const std::string& name) { return certificates.Presenting(name); }
    std::string Url(const std::string& listener, const std::string& path) {
        return LocalURL(server.Port(listener), path, "https");
    }

    TestCertificates certificates;
    NodeServer server{ServerFixturePath("http-test-server.js"),
                      {"--cert", certificates.File("server.crt"), "--key",
                       certificates.File("server.key"), "--client-ca",
                       certificates.File("ca.crt")}};
};

TEST_F(HttpTestServerTlsTest, HttpsListenerIsVerifiedThroughTheTestCa) {
    const Fetched echo = Fetch(Url("https", "/echo"), Trusting());
    FetchOptions untrusting = Trusting();
    untrusting.caFile = certificates.File("rogue-ca.crt");
    const Fetched refused = Fetch(Url("https", "/echo"), untrusting);

    ASSERT_EQ(echo.result, CURLE_OK) << echo.error;
    EXPECT_THAT(echo.body, HasSubstr(R"("tls":{"protocol":"TLSv1.3","clientCertificate":null})"));
    EXPECT_EQ(refused.result, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(HttpTestServerTlsTest, MutualTlsListenerTakesOnlyCertificatesOfTheClientCa) {
    const Fetched withoutCertificate = Fetch(Url("mtls", "/echo"), Trusting());
    const Fetched rogue = Fetch(Url("mtls", "/echo"), WithClient("rogue-client"));
    const Fetched accepted = Fetch(Url("mtls", "/echo"), WithClient("client"));

    EXPECT_NE(withoutCertificate.result, CURLE_OK);
    EXPECT_NE(rogue.result, CURLE_OK);
    ASSERT_EQ(accepted.result, CURLE_OK) << accepted.error;
    EXPECT_THAT(accepted.body, HasSubstr(R"("clientCertificate":{"subject":"nerio-test-client",)"
                                         R"("issuer":"Nerio Test CA")"));
}

TEST_F(HttpTestServerTlsTest, Tls11ListenerSpeaksTls11Only) {
    FetchOptions legacy = Trusting();
    legacy.tlsVersion = static_cast<long>(CURL_SSLVERSION_TLSv1_1) | CURL_SSLVERSION_MAX_TLSv1_1;
    legacy.ciphers = "DEFAULT@SECLEVEL=0";
    const Fetched accepted = Fetch(Url("tls11", "/echo"), legacy);
    FetchOptions modern = Trusting();
    modern.tlsVersion = CURL_SSLVERSION_TLSv1_2;
    const Fetched refused = Fetch(Url("tls11", "/echo"), modern);

    ASSERT_EQ(accepted.result, CURLE_OK) << accepted.error;
    EXPECT_THAT(accepted.body, HasSubstr(R"("protocol":"TLSv1.1")"));
    EXPECT_EQ(refused.result, CURLE_SSL_CONNECT_ERROR) << refused.error;
}

} // namespace
