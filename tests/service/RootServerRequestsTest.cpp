#include "service/RootServerRequests.h"

#include "LocalRootServer.h"
#include "support/RecordedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using service_tests::Certificate;
using service_tests::HexDigest;
using service_tests::LocalRootServer;
using service_tests::PrivateKey;
using testing::ElementsAre;
using testing::StartsWith;
using Lines = std::vector<std::string>;

// Port 1 of the loopback address: nothing listens there, so a connection is refused at once.
constexpr std::uint32_t kClosedPort = 1;

const std::string kNodeBytes = "node runtime stand-in\n";

std::string SitesWithFiles(const std::string& manifestBody = {}) {
    return R"({"usingLocalConfig":"1","sites":[
      {"id":42,"name":"Nerio Common","version":7,)" +
           (manifestBody.empty() ? "" : R"("manifestBody":)" + manifestBody + ",") +
           R"("files":[
        {"name":"node-win-x64.exe"},
        {"name":"service-app.zelarchive","path":"app.bin","url":"files/app","size":9,
         "hashes":{"sha1":"00"}}]},
      {"id":5,"name":"Other Site","version":1,"url":"elsewhere"}]})";
}

class RootServerRequestsTest : public testing::Test {
protected:
    RootServerRequestsTest() {
        server_.WriteContent("node-win-x64.exe", kNodeBytes);
        server_.WriteContent("app.bin", "archive");
        server_.Describe(SitesWithFiles());
    }

    RootServerRequests Requests(std::uint32_t port = 0, const char* ca = "ca",
                                const char* client = "client",
                                Duration inactivity = RootServerInactivityTimeout) {
        return RootServerRequests("127.0.0.1", port ? port : server_.RestPort(),
                                  Certificate(client), PrivateKey(client), Certificate(ca),
                                  Interruptor::None(), inactivity);
    }
    std::string URL(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(server_.RestPort()) + path;
    }

    testing_support::TemporarySystemRoot root_;
    testing_support::RecordedLog log_;
    LocalRootServer server_;
};

TEST(RootServerURLTest, HostPortAndEncodedSegments) {
    struct Case {
        const char* host;
        std::uint32_t port;
        std::vector<TextRange> segments;
        const char* url;
    } cases[] = {
        {"127.0.0.1", 8447, {"api", "nerio-sites"}, "https://127.0.0.1:8447/api/nerio-sites"},
        {"root.example",
         443,
         {"api", "nerio-sites", "42"},
         "https://root.example:443/api/nerio-sites/42"},
        {"::1",
         8447,
         {"api", "nerio-using-local-config"},
         "https://[::1]:8447/api/nerio-using-local-config"},
        {"[fd00::5]",
         8447,
         {"api", "nerio-sites", "0"},
         "https://[fd00::5]:8447/api/nerio-sites/0"},
        {"h", 1, {"api", "a b/c"}, "https://h:1/api/a%20b%2fc"},
    };
    for (const Case& c : cases) {
        const auto url =
            c.segments.size() == 2
                ? RootServerURL(c.host, c.port, {c.segments[0], c.segments[1]})
                : RootServerURL(c.host, c.port, {c.segments[0], c.segments[1], c.segments[2]});
        EXPECT_EQ(url.View(), std::string_view(c.url)) << c.host;
    }
}

TEST(RootServerURLTest, DownloadBaseBracketsAnIPv6HostAsTheRESTURLsDo) {
    EXPECT_EQ(DownloadBaseURL("127.0.0.1", 8443).View(), "https://127.0.0.1:8443");
    EXPECT_EQ(DownloadBaseURL("::1", 8443).View(), "https://[::1]:8443");
    EXPECT_EQ(DownloadBaseURL("[fd00::5]", 0).View(), "https://[fd00::5]:0");
    EXPECT_EQ(DownloadBaseURL("root.example", 443).View(), "https://root.example:443");
}

TEST_F(RootServerRequestsTest, SiteListIsFetchedWithTheClientCertificate) {
    const auto body = Requests().RetrieveSitesInfo();
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->View(),
              R"([{"id":42,"name":"Nerio Common","version":7,"url":"/api/nerio-sites/42"},)"
              R"({"id":5,"name":"Other Site","version":1,"url":"elsewhere"}])");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Line(), "rest GET /api/nerio-sites");
    EXPECT_EQ(requests[0].clientCertificate, "nerio-test-client");
    EXPECT_EQ(log_.Lines(),
              Lines{"debug: [Nerio] Retrieving sites info from " + URL("/api/nerio-sites")});
}

TEST_F(RootServerRequestsTest, SiteListFailuresAreLoggedAndGiveNothing) {
    const std::string retrieving = "debug: [Nerio] Retrieving sites info from ";
    struct Case {
        const char* faults;
        std::uint32_t port;
        std::string expected; // the critical line, or its beginning for transfer failures
        bool exact;
    } cases[] = {
        {R"({"path":"/api/nerio-sites","status":500,"body":"database down"})", 0,
         "critical: [Nerio] All sites info request failed with status 500 and response body: "
         "database down",
         true},
        {R"({"path":"/api/nerio-sites","status":302,"body":""})", 0,
         "critical: [Nerio] All sites info request failed with status 302 and response body: ",
         true},
        {"[]", kClosedPort,
         "critical: [Nerio] Failed to retrieve all sites info from Root Server: HTTP Error 7",
         false},
        {R"({"path":"/api/nerio-sites","stall":"headers"})", 0,
         "critical: [Nerio] Failed to retrieve all sites info from Root Server: HTTP Error 28",
         false},
    };
    for (const Case& c : cases) {
        server_.SetFaults(c.faults);
        RootServerRequests requests = Requests(c.port, "ca", "client", MicrosecondsPerSecond / 2);
        EXPECT_EQ(requests.RetrieveSitesInfo(), std::nullopt) << c.faults;
        const Lines lines = log_.NewLines();
        ASSERT_EQ(lines.size(), 2u) << c.faults;
        EXPECT_THAT(lines[0], StartsWith(retrieving));
        if (c.exact)
            EXPECT_EQ(lines[1], c.expected);
        else
            EXPECT_THAT(lines[1], StartsWith(c.expected));
    }
}

TEST_F(RootServerRequestsTest, ManifestFilesAreAppendedInOrder) {
    SiteInfo site;
    site.id = 42;
    site.files.push_back({"kept", 1, {"a", "b"}, "/kept"});
    ASSERT_TRUE(Requests().RetrieveSiteData(site));
    ASSERT_EQ(site.files.size(), 3u);
    EXPECT_EQ(site.files[0].name, "kept");
    EXPECT_EQ(site.files[1].name, "node-win-x64.exe");
    EXPECT_EQ(site.files[1].size, kNodeBytes.size());
    EXPECT_EQ(site.files[1].hashes.sha1, HexDigest("sha1", kNodeBytes));
    EXPECT_EQ(site.files[1].hashes.sha256, HexDigest("sha256", kNodeBytes));
    EXPECT_EQ(site.files[1].url, "/files/42/node-win-x64.exe");
    EXPECT_EQ(site.files[2].name, "service-app.zelarchive");
    EXPECT_EQ(site.files[2].size, 9u);
    EXPECT_EQ(site.files[2].hashes.sha1, "00");
    EXPECT_EQ(site.files[2].hashes.sha256, HexDigest("sha256", "archive"));
    EXPECT_EQ(site.files[2].url, "files/app");
    EXPECT_THAT(server_.RequestLines(), ElementsAre("rest GET /api/nerio-sites/42"));
    EXPECT_EQ(server_.Requests()[0].clientCertificate, "nerio-test-client");
    EXPECT_EQ(log_.NewLines(), Lines{});
}

TEST_F(RootServerRequestsTest, ManifestOfAnotherShapeAddsNothingAndUnreadableOnesFail) {
    const std::string failed = "critical: [Nerio] Error retrieving site data for site 42 from "
                               "Root Server: ";
    struct Case {
        std::string body;
        bool answered;
        Lines log;
    } cases[] = {
        {R"("[]")", true, {}},
        {R"("{}")", true, {}},
        {R"("{\"files\":5}")", true, {}},
        {R"("{\"files\":{}}")", true, {}},
        {R"("{\"files\":[]}")", true, {}},
        {R"("{\"files\":[{\"name\":1}]}")", false, {failed + "class JSONTypeMismatch"}},
        {R"("{\"files\":[{\"name\":\"n\",\"size\":1,\"hashes\":{\"sha1\":\"\",)"
         R"(\"sha256\":\"\"},\"url\":\"u\"},7]}")",
         false,
         {failed + "class JSONTypeMismatch"}},
        {R"("not json")", false, {failed + "class InvalidJSON"}},
    };
    for (const Case& c : cases) {
        server_.Describe(SitesWithFiles(c.body));
        SiteInfo site;
        site.id = 42;
        EXPECT_EQ(Requests().RetrieveSiteData(site), c.answered) << c.body;
        EXPECT_TRUE(site.files.empty()) << c.body;
        EXPECT_EQ(log_.NewLines(), c.log) << c.body;
    }
}

TEST_F(RootServerRequestsTest, ManifestStatusOtherThan200Fails) {
    struct Case {
        std::uint32_t id;
        const char* faults;
        std::string line;
    } cases[] = {
        {42, R"({"path":"/api/nerio-sites/42","status":500,"body":"no manifest"})",
         "critical: [Nerio] Site data request for site 42 failed with status 500 and response "
         "body: no manifest"},
        {7, "[]",
         "critical: [Nerio] Site data request for site 7 failed with status 404 and response "
         "body: Not Found"},
    };
    for (const Case& c : cases) {
        server_.SetFaults(c.faults);
        SiteInfo site;
        site.id = c.id;
        EXPECT_FALSE(Requests().RetrieveSiteData(site)) << c.id;
        EXPECT_TRUE(site.files.empty());
        EXPECT_EQ(log_.NewLines(), Lines{c.line});
    }
    SiteInfo site;
    site.id = 42;
    EXPECT_FALSE(Requests(kClosedPort).RetrieveSiteData(site));
    const Lines lines = log_.NewLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("critical: [Nerio] Error retrieving site data for site 42 "
                                     "from Root Server: HTTP Error 7"));
}

TEST_F(RootServerRequestsTest, InitialGatherPutsAnEmptyBodyAndLogsItsOutcome) {
    const std::string refused = "critical: [Nerio] Could not make initial gather request for "
                                "Nerio Common Site. ";
    struct Case {
        std::uint32_t id;
        const char* faults;
        Lines log;
    } cases[] = {
        {42, "[]", {"debug: [Nerio] Initial gather request for Nerio Common Site submitted."}},
        {9, "[]", {refused + "404: Not Found Not Found"}},
        {42,
         R"({"path":"/api/nerio-sites/42","status":503,"body":"busy"})",
         {refused + "503: Service Unavailable busy"}},
        {42,
         R"({"path":"/api/nerio-sites/42","status":299,"reason":"Odd","body":"x"})",
         {refused + "299:  x"}},
    };
    for (const Case& c : cases) {
        server_.SetFaults(c.faults);
        server_.ClearRequests();
        Requests().SubmitInitialGather(c.id);
        EXPECT_EQ(log_.NewLines(), c.log) << c.id;
        const auto requests = server_.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Line(), "rest PUT /api/nerio-sites/" + std::to_string(c.id));
        EXPECT_EQ(requests[0].bodyLength, 0);
        EXPECT_EQ(requests[0].clientCertificate, "nerio-test-client");
    }
}

TEST_F(RootServerRequestsTest, InitialGatherThatCannotBeSentLogsTwoLines) {
    Requests(kClosedPort).SubmitInitialGather(42);
    const Lines lines = log_.NewLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], StartsWith("critical: [Nerio] Failed to submit initial gather request "
                                     "for Nerio Common site: HTTP Error 7"));
    EXPECT_EQ(lines[1], "critical: [Nerio] Could not make initial gather request for Nerio "
                        "Common Site. 0:  ");
}

TEST_F(RootServerRequestsTest, LocalConfigurationIsTheSingleByteOneWhateverTheStatus) {
    struct Case {
        const char* answer;
        const char* faults;
        bool expected;
    } cases[] = {
        {"1", "[]", true},
        {"0", "[]", false},
        {"", "[]", false},
        {"1\n", "[]", false},
        {"1\r\n", "[]", false},
        {" 1", "[]", false},
        {"11", "[]", false},
        {"true", "[]", false},
        {"0", R"({"path":"/api/nerio-using-local-config","status":404,"body":"1"})", true},
        {"1", R"({"path":"/api/nerio-using-local-config","status":500,"body":"0"})", false},
    };
    for (const Case& c : cases) {
        server_.Describe(std::string(R"({"usingLocalConfig":")") + c.answer + "\"}");
        server_.SetFaults(c.faults);
        EXPECT_EQ(IsUsingLocalConfig("127.0.0.1", server_.RestPort(), Certificate("client"),
                                     PrivateKey("client"), Certificate("ca"), Interruptor::None()),
                  c.expected)
            << c.answer << " " << c.faults;
    }
    EXPECT_THAT(server_.Requests().back().Line(), "rest GET /api/nerio-using-local-config");
    EXPECT_EQ(log_.NewLines(), Lines{});
}

TEST_F(RootServerRequestsTest, RestRequestsTrustOnlyTheGivenCAAndPresentTheClientCertificate) {
    EXPECT_TRUE(Requests().IsUsingLocalConfig());
    // A server certificate that the given CA did not issue, and a client certificate that the
    // server's CA did not: both fail the request, and the failure reaches the caller.
    EXPECT_ANY_THROW(Requests(0, "rogue-ca").IsUsingLocalConfig());
    EXPECT_ANY_THROW(Requests(0, "ca", "rogue-client").IsUsingLocalConfig());
    EXPECT_ANY_THROW(Requests(kClosedPort).IsUsingLocalConfig());
    EXPECT_EQ(server_.RequestLines(), Lines{"rest GET /api/nerio-using-local-config"});
}

} // namespace
