#include "RawListener.h"
#include "TestServer.h"
#include "foundation/streams/StringReceiver.h"
#include "http/CurlError.h"
#include "http/HTTPReasonPhrase.h"
#include "http/HTTPRequester.h"
#include "http/HTTPRequests.h"
#include "http/HTTPResponseMaker.h"
#include "http/UnexpectedHTTPResponse.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace http_tests;

class SendHTTPRequestTest : public ::testing::Test {
protected:
    TestServer& server_ = TestServer::Instance();
};

TEST_F(SendHTTPRequestTest, MapHeadersComeInNameOrderThenThrottlingThenTheContentType) {
    RawListener listener;
    HTTPRequestSettings settings;
    settings.throttle.bytesPerSecond = 5;
    HTTPHeaderMap headers;
    headers.Add("zeta", "1");
    headers.Add("Alpha", "2");
    headers.Add("beta", "3");
    headers.Add("ALPHA", "4");
    HTTPPut("http://127.0.0.1:" + std::to_string(listener.Port()) + "/put", "body",
            NullHTTPResponseReceiver::Instance(), settings, headers);
    const std::string& head = listener.RequestHead();
    EXPECT_NE(head.find("\r\nAlpha: 2\r\nAlpha: 4\r\nbeta: 3\r\nzeta: 1\r\n"
                        "x-zel-download-bytespersecond: 5\r\n"
                        "Content-Type: application/octet-stream\r\n"),
              std::string::npos)
        << head;
}

TEST_F(SendHTTPRequestTest, AResponseMakerRecordsStatusHeadersAndBody) {
    HTTPResponse response;
    HTTPResponseMaker maker;
    HTTPRequestSettings settings;
    HTTPRequester requester;
    GetWithHTTPFallback(requester,
                        server_.URL("http", "/respond?header=Set-Cookie:%20a"
                                            "&header=set-cookie:%20b"
                                            "&header=X-Folded:%20one%0D%0A%20%20two&body=hello"),
                        maker.SetTargets(NullHTTPResponseReceiver::Instance(), response),
                        HTTPHeaderMap(), settings);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.text.View(), "hello");
    const auto* cookies = response.headers.Find("Set-Cookie");
    ASSERT_NE(cookies, nullptr);
    ASSERT_EQ(cookies->size(), 2u);
    EXPECT_EQ((*cookies)[0].View(), "a");
    EXPECT_EQ((*cookies)[1].View(), "b");
    ASSERT_NE(response.headers.Find("x-folded"), nullptr);
    EXPECT_EQ(response.headers.Find("x-folded")->front().View(), "one two");
}

TEST_F(SendHTTPRequestTest, TheOneCallRequestsUseTheirMethods) {
    HTTPRequestSettings settings;
    struct Case {
        const char* method;
        void (*send)(TextRange url, HTTPResponseReceiver&, const HTTPRequestSettings&);
    } cases[] = {
        {"GET", [](TextRange url, HTTPResponseReceiver& r,
                   const HTTPRequestSettings& s) { HTTPGet(url, r, s); }},
        {"DELETE", [](TextRange url, HTTPResponseReceiver& r,
                      const HTTPRequestSettings& s) { HTTPDelete(url, r, s); }},
        {"PUT", [](TextRange url, HTTPResponseReceiver& r,
                   const HTTPRequestSettings& s) { HTTPPut(url, "put body", r, s); }},
    };
    for (const auto& c : cases) {
        HTTPResponse response;
        HTTPResponseMaker maker;
        c.send(server_.URL("http", "/echo"),
               maker.SetTargets(NullHTTPResponseReceiver::Instance(), response), settings);
        const std::string echo(response.text.View());
        EXPECT_NE(echo.find(std::string("\"method\":\"") + c.method + "\""), std::string::npos)
            << echo;
    }
}

// Accepts only 200, and takes at most `limit` body bytes.
class BoundedReceiver : public HTTPResponseReceiver {
public:
    explicit BoundedReceiver(std::size_t limit) : limit_(limit) {}
    void Status(std::uint32_t code, TextRange) override {
        if (code != 200)
            throw UnexpectedHTTPResponse(code, HTTPReasonPhrase(code));
    }
    DataReceiver& Body() override { return body_; }

private:
    class LimitedBody : public DataReceiver {
    public:
        explicit LimitedBody(std::size_t limit) : limit_(limit) {}
        void Receive(TextRange bytes) override {
            received_ += bytes.Length();
            if (received_ > limit_)
                throw std::length_error("more than announced");
        }

    private:
        std::size_t limit_;
        std::size_t received_ = 0;
    };
    std::size_t limit_;
    LimitedBody body_{limit_};
};

TEST_F(SendHTTPRequestTest, AReceiverThatThrowsEndsTheTransferAtOnceWithItsOwnError) {
    using namespace std::chrono;
    HTTPRequestSettings settings;
    BoundedReceiver receiver(1 << 20);
    const auto start = steady_clock::now();
    EXPECT_THROW(HTTPGet(server_.URL("http", "/bytes/1073741824"), receiver, settings),
                 std::length_error);
    EXPECT_LT(steady_clock::now() - start, seconds(3));

    try {
        HTTPGet(server_.URL("http", "/status/404"), receiver, settings);
        ADD_FAILURE() << "a 404 was taken";
    } catch (const UnexpectedHTTPResponse& error) {
        EXPECT_STREQ(error.what(), "Unexpected HTTP response: 404 Not Found");
    }
}

TEST_F(SendHTTPRequestTest, AResponseMakerGivesUpABodyThatNeverEnds) {
    using namespace std::chrono;
    HTTPResponse response;
    HTTPResponseMaker maker(1 << 20);
    const auto start = steady_clock::now();
    EXPECT_THROW(HTTPGet(server_.URL("http", "/bytes/10?endless=1"),
                         maker.SetTargets(NullHTTPResponseReceiver::Instance(), response),
                         HTTPRequestSettings()),
                 HTTPResponseTooLarge);
    EXPECT_LT(steady_clock::now() - start, seconds(3));
}

TEST_F(SendHTTPRequestTest, AFailedHTTPSAttemptFallsBackToTheURLAsGiven) {
    HTTPRequestSettings settings;
    settings.httpsMode = HTTPSUpgradeWithFallback;
    HTTPRequester requester;
    HTTPResponse response;
    HTTPResponseMaker maker;
    // The plain listener answers no TLS handshake.
    GetWithHTTPFallback(requester, server_.URL("http", "/status/201"),
                        maker.SetTargets(NullHTTPResponseReceiver::Instance(), response),
                        HTTPHeaderMap(), settings);
    EXPECT_EQ(response.statusCode, 201);
}

} // namespace
