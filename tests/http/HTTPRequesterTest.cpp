#include "http/HTTPRequester.h"

#include "foundation/logging/LogManager.h"
#include "foundation/logging/LoggingScope.h"
#include "foundation/streams/ConstDataReader.h"
#include "foundation/time/CalendarTime.h"
#include "foundation/url/URLErrors.h"
#include "http/HTTPSFailureSet.h"
#include "support/RecordingLogWriter.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records where each request went and what body it read; https requests fail.
class FailingHTTPSRequester : public HTTPRequester {
public:
    void Send(TextRange, AutoUString<UTF8> url, HTTPResponseReceiver&, DataReader& body,
              std::int64_t, const HTTPHeaderMap&, const HTTPRequestSettings&) override {
        char buffer[64];
        ByteWindow window(buffer, buffer + sizeof buffer);
        body.ReadSome(window);
        sent.push_back(std::string(url.View()) + " " + std::string(window.Done().View()));
        if (url.View().starts_with("https:"))
            throw std::runtime_error("no TLS here");
    }
    std::vector<std::string> sent;
};

Duration clockNow = 0;
Duration TestClock() {
    return clockNow;
}

class HTTPRequesterTest : public ::testing::Test {
protected:
    HTTPRequesterTest() {
        HTTPSFailureSet::Instance().SetClock(&TestClock);
        clockNow += 10 * 3600 * MicrosecondsPerSecond; // a fresh hour: the set is emptied
        LogManager::Instance().AddWriter(log_);
    }
    ~HTTPRequesterTest() override {
        LogManager::Instance().RemoveWriter(log_);
        HTTPSFailureSet::Instance().SetClock(&SystemTimeNow);
    }

    std::vector<std::string> Request(const char* url, std::int32_t mode, const char* body = "") {
        HTTPRequestSettings settings;
        settings.httpsMode = mode;
        ConstDataReader reader{TextRange(body)};
        FailingHTTPSRequester requester;
        try {
            RequestWithHTTPFallback(requester, "PUT", url, NullHTTPResponseReceiver::Instance(),
                                    reader, 0, HTTPHeaderMap(), settings);
        } catch (const std::runtime_error&) {
            requester.sent.push_back("failed");
        }
        return requester.sent;
    }

    std::vector<std::string> LogLines() {
        LogManager::Instance().RemoveWriter(log_);
        LogManager::Instance().AddWriter(log_);
        return log_.Texts();
    }

    LoggingScope logging_;
    testing_support::RecordingLogWriter log_{{"critical", "debug"}};
};

TEST_F(HTTPRequesterTest, ModesChooseTheURLAndWhetherToFallBack) {
    using Sent = std::vector<std::string>;
    EXPECT_EQ(Request("http://h/a/b?q=1", HTTPSAsGiven, "x"), Sent{"http://h/a/b?q=1 x"});
    EXPECT_EQ(Request("http://h:81/a", HTTPSUpgrade), (Sent{"https://h:81/a ", "failed"}));
    EXPECT_EQ(Request("http://h/a", HTTPSUpgradeWithFallback, "body"),
              (Sent{"https://h/a body", "http://h/a body"}));
    EXPECT_EQ(Request("HTTPS://h/a", HTTPSUpgradeWithFallback), (Sent{"https://h/a ", "failed"}));
    EXPECT_THROW(Request("h/a", HTTPSUpgradeWithFallback), NoSchemeError);
}

TEST_F(HTTPRequesterTest, AFailureIsCriticalOncePerSegmentAnHour) {
    Request("http://one/files/site.zip", HTTPSUpgradeWithFallback);
    Request("http://two/other/site.zip", HTTPSUpgradeWithFallback); // the same segment
    Request("http://one/", HTTPSUpgradeWithFallback);               // no segment
    clockNow += 3600 * MicrosecondsPerSecond + 1;
    Request("http://one/files/site.zip", HTTPSUpgradeWithFallback);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "critical: HTTPS failure on {https://one/files/site.zip}; Message {no TLS "
                  "here}; retrying using HTTP",
                  "debug: HTTPS failure on {https://two/other/site.zip}; Message {no TLS here}; "
                  "retrying using HTTP",
                  "debug: HTTPS failure on {https://one/}; Message {no TLS here}; retrying using "
                  "HTTP",
                  "critical: HTTPS failure on {https://one/files/site.zip}; Message {no TLS "
                  "here}; retrying using HTTP"}));
}

TEST(UpgradeToHTTPSTest, OnlyTheSchemeChanges) {
    EXPECT_EQ(UpgradeToHTTPS("http://u@h:8080/p/q?x=1#f", true).View(),
              "https://u@h:8080/p/q?x=1#f");
    EXPECT_EQ(UpgradeToHTTPS("http://h/p", false).View(), "http://h/p");
}

} // namespace
