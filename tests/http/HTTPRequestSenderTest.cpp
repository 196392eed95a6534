#include "http/HTTPRequestSender.h"

#include "RawListener.h"
#include "TestServer.h"
#include "crypto/CryptoSetup.h"
#include "foundation/encoders/CharacterSet.h"
#include "foundation/encoders/URLCoding.h"
#include "foundation/streams/ConstDataReader.h"
#include "foundation/streams/StringReceiver.h"
#include "http/CurlError.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

using namespace http_tests;

class HTTPRequestSenderTest : public ::testing::Test {
protected:
    TestServer& server_ = TestServer::Instance();
};

TEST_F(HTTPRequestSenderTest, MethodsReachTheServerWithTheirBodies) {
    struct Case {
        const char* method;
        std::string body;
    } cases[] = {
        {"GET", ""},
        {"POST", "posted"},
        {"PUT", std::string(300000, 'p')}, // beyond one libcurl buffer
        {"DELETE", ""},
        {"PATCH", "patched"},
    };
    for (const auto& c : cases) {
        HTTPRequestSettings settings;
        const Fetched echo = Fetch(server_.URL("http", "/echo"), settings, c.method, c.body);
        EXPECT_EQ(echo.status, 200u) << c.method;
        EXPECT_NE(echo.body.find(std::string("\"method\":\"") + c.method + "\""), std::string::npos)
            << c.method;
        EXPECT_NE(echo.body.find("\"bodyLength\":" + std::to_string(c.body.size()) + ","),
                  std::string::npos)
            << c.method << " " << echo.body.substr(0, 300);
    }
}

TEST_F(HTTPRequestSenderTest, ErrorStatusesAreAnswersWithTheirPhraseAndBody) {
    struct Case {
        const char* path;
        std::uint32_t status;
        const char* reason;
        const char* body;
    } cases[] = {
        {"/status/404?body=missing", 404, "Not Found", "missing"},
        {"/status/500", 500, "Internal Server Error", ""},
        {"/status/299?reason=Quite%20Fine&body=x", 299, "Quite Fine", "x"},
        {"/respond?status=HTTP/1.1%20200&body=y", 200, "", "y"},
        {"/respond?status=HTTP/1.1%20%20404%20%20%20Not%20Found", 404, "Not Found", ""},
    };
    for (const auto& c : cases) {
        HTTPRequestSettings settings;
        const Fetched fetched = Fetch(server_.URL("http", c.path), settings);
        EXPECT_EQ(fetched.status, c.status) << c.path;
        EXPECT_EQ(fetched.reason, c.reason) << c.path;
        EXPECT_EQ(fetched.body, c.body) << c.path;
    }
}

TEST_F(HTTPRequestSenderTest, RedirectsAndInterimHeadsLeaveTheFinalHead) {
    HTTPRequestSettings settings;
    Fetched fetched = Fetch(server_.URL("http", "/redirect/3?close=1&to=/status/202"), settings);
    EXPECT_EQ(fetched.status, 202u);
    EXPECT_EQ(fetched.headerBlock.find("Location"), std::string::npos) << fetched.headerBlock;

    fetched = Fetch(server_.URL("http", "/respond?interim=HTTP/1.1%20100%20Continue"
                                        "&header=X-Final:%201"),
                    settings);
    EXPECT_EQ(fetched.status, 200u);
    EXPECT_NE(fetched.headerBlock.find("X-Final: 1\r\n"), std::string::npos);

    settings.followRedirects = false;
    fetched = Fetch(server_.URL("http", "/redirect/1"), settings);
    EXPECT_EQ(fetched.status, 302u);
    EXPECT_NE(fetched.headerBlock.find("Location: /echo\r\n"), std::string::npos);
}

// A request made over https is never taken to plain HTTP: the redirect fails before anything
// is sent there. A plain request may go on to either. At most 20 redirects are followed.
TEST_F(HTTPRequestSenderTest, RedirectsAreFollowedOnlyToAllowedSchemesAndAtMostTwentyTimes) {
    const auto towards = [&](const std::string& from, const std::string& hops,
                             const std::string& to) {
        return server_.URL(from, "/redirect/" + hops + "?to=" +
                                     std::string(URLEncode(to, IdentifierCharacters()).View()));
    };
    struct Case {
        const char* name;
        std::string url;
        std::string target; // the final request's URL
        std::int32_t code;
        const char* messagePattern;
    } cases[] = {
        {"http to http", towards("http", "1", server_.URL("http", "/echo?case=1")),
         server_.URL("http", "/echo?case=1"), 0, ""},
        {"http to https", towards("http", "1", server_.URL("https", "/echo?case=2")),
         server_.URL("https", "/echo?case=2"), 0, ""},
        {"https to https", towards("https", "2", server_.URL("https", "/echo?case=3")),
         server_.URL("https", "/echo?case=3"), 0, ""},
        {"https to http", towards("https", "1", server_.URL("http", "/echo?case=4")),
         server_.URL("http", "/echo?case=4"), CURLE_UNSUPPORTED_PROTOCOL,
         "HTTP Error 1: Unsupported protocol: .*\"http\".*"},
        {"https to https to http",
         towards("https", "1", towards("https", "1", server_.URL("http", "/echo?case=5"))),
         server_.URL("http", "/echo?case=5"), CURLE_UNSUPPORTED_PROTOCOL,
         "HTTP Error 1: Unsupported protocol: .*\"http\".*"},
        {"20 redirects", towards("http", "20", "/echo?case=6"), server_.URL("http", "/echo?case=6"),
         0, ""},
        {"21 redirects", towards("http", "21", "/echo?case=7"), server_.URL("http", "/echo?case=7"),
         CURLE_TOO_MANY_REDIRECTS, "HTTP Error 47: Number of redirects hit maximum amount: .*"},
    };
    for (const auto& c : cases) {
        server_.Control("DELETE", "/requests");
        TrustingSettings settings;
        const Outcome outcome = FetchOutcome(c.url, settings);
        EXPECT_EQ(outcome.code, c.code) << c.name << ": " << outcome.message;
        EXPECT_TRUE(std::regex_match(outcome.message, std::regex(c.messagePattern)))
            << c.name << ": " << outcome.message;
        // Whether the final request was made at all.
        const std::string request =
            std::string(R"({"listener":")") + (c.target.starts_with("https") ? "https" : "http") +
            R"(","method":"GET","url":")" + c.target.substr(c.target.find("/echo")) + "\"";
        const std::string log = server_.Control("GET", "/requests");
        EXPECT_EQ(log.find(request) != std::string::npos, c.code == 0) << c.name << ": " << log;
    }
}

TEST_F(HTTPRequestSenderTest, HeadersGoOutInOrderFoldedAndWithTheDefaultContentType) {
    struct Header {
        const char* name;
        const char* value;
    };
    struct Case {
        const char* method;
        std::vector<Header> headers;
        std::string body;
        const char* contentType; // for BodyWithType, else Body
        std::vector<std::string> expectedLines;
        std::vector<std::string> absentLines;
    } cases[] = {
        {"POST",
         {{"X-B", "2"}, {"X-A", "one\ntwo"}, {"X-C", "trailing\r\n"}},
         "body",
         nullptr,
         {"X-B: 2\r\nX-A: one\r\n\ttwo\r\nX-C: trailing\r\n\t\r\n"
          "Content-Type: application/octet-stream\r\n"},
         {"Expect:"}},
        {"PUT", {}, "body", "text/plain", {"Content-Type: text/plain\r\n"}, {}},
        {"PUT",
         {{"content-TYPE", "application/json"}},
         "body",
         "text/plain",
         {"content-TYPE: application/json\r\n"},
         {"text/plain", "octet-stream"}},
        {"GET", {}, "", nullptr, {}, {"Content-Type"}},
        {"POST", {}, "", nullptr, {}, {"octet-stream"}},
        {"GET",
         {{"ACCEPT-encoding", "gzip"}},
         "",
         nullptr,
         {"Accept-Encoding: gzip\r\n"},
         {"ACCEPT-encoding"}},
    };
    for (const auto& c : cases) {
        RawListener listener;
        HTTPRequestSettings settings;
        HTTPRequestSender sender(settings);
        sender.Begin(c.method, "http://127.0.0.1:" + std::to_string(listener.Port()) + "/x");
        for (const auto& header : c.headers)
            sender.AddHeaderText(header.name, header.value);
        const auto length = static_cast<std::int64_t>(c.body.size());
        DataReceiver& body =
            c.contentType ? sender.BodyWithType(length, c.contentType) : sender.Body(length);
        DataReceiver::ReceiveAll(body, c.body);
        sender.End();
        EXPECT_EQ(sender.StatusCode(), 204u);
        const std::string& head = listener.RequestHead();
        for (const auto& line : c.expectedLines)
            EXPECT_NE(head.find(line), std::string::npos) << c.method << " " << head;
        for (const auto& text : c.absentLines)
            EXPECT_EQ(head.find(text), std::string::npos) << c.method << " " << head;
    }
}

TEST_F(HTTPRequestSenderTest, TransferFailuresCarryTheirCodeAndText) {
    struct Case {
        std::string url;
        std::int32_t code;
        std::string messagePattern;
    };
    const ClosedPort closed;
    const Case cases[] = {
        {server_.URL("http", "/bytes/1000?truncate=100"), 18,
         "HTTP Error 18: An unknown error occurred while transferring data from the server: "
         ".*900 bytes remaining.*"},
        {server_.URL("http", "/bytes/200000?reset=100"), 56,
         "HTTP Error 56: Failure when receiving data from the peer: .*reset.*"},
        {"http://127.0.0.1:" + std::to_string(closed.Port()) + "/", 7,
         "HTTP Error 7: Couldn't connect to server: .*"},
        {server_.URL("http", "/respond?status=garbage"), 1,
         "HTTP Error 1: Unsupported protocol: .*HTTP/0.9.*"},
        {server_.URL("http", "/big-header"), 27, "HTTP Error 27: Out of memory.*"},
    };
    for (const auto& c : cases) {
        HTTPRequestSettings settings;
        const Outcome failure = FetchOutcome(c.url, settings);
        EXPECT_EQ(failure.code, c.code) << c.url << ": " << failure.message;
        EXPECT_TRUE(std::regex_match(failure.message, std::regex(c.messagePattern)))
            << c.url << ": " << failure.message;
    }
}

TEST_F(HTTPRequestSenderTest, ABodyLongerThanAnnouncedIsCutToTheAnnouncedLength) {
    HTTPRequestSettings settings;
    const Fetched fetched = Fetch(server_.URL("http", "/bytes/100?extra=5000"), settings);
    EXPECT_EQ(fetched.status, 200u);
    EXPECT_EQ(fetched.body.size(), 100u);
}

TEST_F(HTTPRequestSenderTest, TimeOutsEndAStalledRequestPromptly) {
    using namespace std::chrono;
    FullListener unanswered;
    struct Case {
        std::string url;
        Duration connectTimeout;
        Duration inactivityTimeout;
        const char* messagePattern;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(unanswered.Port()) + "/", 300'000, 30'000'000,
         "HTTP Error 28: Timeout was reached: .*"},
        {server_.URL("http", "/bytes/1000?stall=headers"), 10'000'000, 300'000,
         "HTTP Error 28: Timeout was reached"},
        {server_.URL("http", "/bytes/1000?stall=10"), 10'000'000, 300'000,
         "HTTP Error 28: Timeout was reached"},
    };
    for (const auto& c : cases) {
        HTTPRequestSettings settings;
        settings.connectTimeout = c.connectTimeout;
        settings.inactivityTimeout = c.inactivityTimeout;
        const auto start = steady_clock::now();
        const Outcome failure = FetchOutcome(c.url, settings);
        const auto took = steady_clock::now() - start;
        EXPECT_EQ(failure.code, 28) << c.url << ": " << failure.message;
        EXPECT_TRUE(std::regex_match(failure.message, std::regex(c.messagePattern)))
            << c.url << ": " << failure.message;
        EXPECT_GE(took, milliseconds(250)) << c.url;
        EXPECT_LT(took, milliseconds(3000)) << c.url;
    }
}

TEST_F(HTTPRequestSenderTest, AnInactivityTimeOutOfZeroNeverEndsARequest) {
    // The server is silent for 300 ms before it answers.
    const std::string url = server_.URL("http", "/bytes/1000?delayMs=300");
    struct Case {
        Duration inactivityTimeout;
        std::int32_t code;
    } cases[] = {
        {0, 0},
        {100'000, CURLE_OPERATION_TIMEDOUT},
    };
    for (const auto& c : cases) {
        HTTPRequestSettings settings;
        settings.inactivityTimeout = c.inactivityTimeout;
        const Outcome outcome = FetchOutcome(url, settings);
        EXPECT_EQ(outcome.code, c.code) << c.inactivityTimeout << ": " << outcome.message;
    }
}

} // namespace

namespace {

TEST(HTTPRequestSenderSetUp, ASenderMadeBeforeTheCryptoSetUpFails) {
    testing_support::TemporarySystemRoot root;
    const auto run =
        testing_support::RunProgram(testing_support::ProgramDirectory() + "/http_sender_probe", {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "curl::easy_init_Failed\nmade\n");
}

} // namespace

namespace {

using namespace http_tests;

// Stops the request at its `limit`th check.
class CountingInterruptor : public Interruptor {
public:
    explicit CountingInterruptor(int limit) : limit_(limit) {}
    void Check() override {
        if (++checks_ >= limit_)
            throw std::runtime_error("stopped");
    }

private:
    int limit_;
    int checks_ = 0;
};

TEST(HTTPRequestSenderHooks, AnInterruptorStopsTheRequestPromptly) {
    using namespace std::chrono;
    TestServer& server = TestServer::Instance();
    for (const int limit : {1, 5, 200}) {
        CountingInterruptor interruptor(limit);
        HTTPRequestSettings settings;
        settings.interruptor = &interruptor;
        const auto start = steady_clock::now();
        try {
            Fetch(server.URL("http", "/bytes/1073741824"), settings);
            ADD_FAILURE() << "not stopped at check " << limit;
        } catch (const std::runtime_error& stopped) {
            // Stopped on the caller's own step.
            EXPECT_STREQ(stopped.what(), "stopped");
        } catch (const curl::Error& error) {
            // Stopped inside a libcurl callback, which the exception cannot cross.
            EXPECT_TRUE(error.EasyCode() == CURLE_WRITE_ERROR ||
                        error.EasyCode() == CURLE_ABORTED_BY_CALLBACK)
                << error.what();
        }
        EXPECT_LT(steady_clock::now() - start, seconds(3)) << limit;
    }
}

// Most checks of a fast download are made inside libcurl's callbacks, which the interruptor's
// exception cannot cross: it still reaches the caller as itself, not as a write failure.
TEST(HTTPRequestSenderHooks, AnInterruptionInsideLibcurlReachesTheCallerAsItself) {
    TestServer& server = TestServer::Instance();
    for (int limit = 1; limit <= 40; ++limit) {
        CountingInterruptor interruptor(limit);
        HTTPRequestSettings settings;
        settings.interruptor = &interruptor;
        EXPECT_THROW(Fetch(server.URL("http", "/bytes/1073741824"), settings), std::runtime_error)
            << limit;
    }
}

// Throws once raised, from any thread.
class RaisedInterruptor : public Interruptor {
public:
    void Raise() { raised_ = true; }
    void Check() override {
        if (raised_)
            throw std::runtime_error("stopped");
    }

private:
    std::atomic<bool> raised_{false};
};

TEST(HTTPRequestSenderHooks, AnInterruptorReachesARequestWaitingOnASilentServer) {
    using namespace std::chrono;
    TestServer& server = TestServer::Instance();
    // Silent before the head, and after part of the body, with the inactivity limit far off.
    for (const char* path : {"/bytes/1000?stall=headers", "/bytes/1000?stall=10"}) {
        RaisedInterruptor interruptor;
        HTTPRequestSettings settings;
        settings.interruptor = &interruptor;
        std::thread raiser([&] {
            std::this_thread::sleep_for(milliseconds(300));
            interruptor.Raise();
        });
        const auto start = steady_clock::now();
        EXPECT_THROW(Fetch(server.URL("http", path), settings), std::runtime_error) << path;
        const auto took = steady_clock::now() - start;
        raiser.join();
        EXPECT_LT(took, milliseconds(1500)) << path;
    }
}

class RecordingProgress : public ProgressReceiver {
public:
    void Progress(double fraction) override { fractions.push_back(fraction); }
    std::vector<double> fractions;
};

TEST(HTTPRequestSenderHooks, UploadProgressRunsFromNothingToAll) {
    RecordingProgress progress;
    HTTPRequestSettings settings;
    settings.progress = &progress;
    const std::string body(10000, 'u');
    Fetch(TestServer::Instance().URL("http", "/echo"), settings, "PUT", body);
    ASSERT_GE(progress.fractions.size(), 2u);
    EXPECT_EQ(progress.fractions.front(), 0.0);
    EXPECT_EQ(progress.fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));
}

} // namespace

namespace {

TEST(HTTPRequestSenderEarlyAnswer, AServerThatAnswersBeforeTheBodyIsSentEndsTheRequestPromptly) {
    using namespace std::chrono;
    InitializeCrypto(false);
    // The listener answers once it has the head and closes with the body unread.
    RawListener listener;
    HTTPRequestSettings settings;
    const auto start = steady_clock::now();
    const Outcome outcome =
        FetchOutcome("http://127.0.0.1:" + std::to_string(listener.Port()) + "/upload", settings,
                     "PUT", std::string(8 << 20, 'b'));
    EXPECT_LT(steady_clock::now() - start, seconds(3)) << outcome.message;
    // Either the answer arrived first or the upload broke off on the closed connection.
    EXPECT_TRUE(outcome.code == 0 || outcome.code == CURLE_SEND_ERROR ||
                outcome.code == CURLE_RECV_ERROR)
        << outcome.message;
}

} // namespace
