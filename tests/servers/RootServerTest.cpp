#include "Fetch.h"
#include "Pattern.h"
#include "TestCertificates.h"
#include "foundation/FileTestSupport.h"
#include "support/NodeServer.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <optional>

namespace {

using namespace server_tests;
using file_test::WriteFile;
using testing::HasSubstr;
using testing_support::NodeServer;
using testing_support::ServerFixturePath;

std::string HexDigest(const EVP_MD* algorithm, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, algorithm, nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i)
        hex += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    return hex;
}

std::string Hashes(const std::string& data) {
    return R"({"sha1":")" + HexDigest(EVP_sha1(), data) + R"(","sha256":")" +
           HexDigest(EVP_sha256(), data) + R"(","sha512":")" + HexDigest(EVP_sha512(), data) +
           "\"}";
}

const std::string NodeBytes = "node runtime stand-in\n";
const std::string ArchiveBytes = Pattern(0, 300000);

// Site 42 offers a file at its default URL and one at a URL of its own without a leading slash.
const std::string Description = R"({"usingLocalConfig":"1","sites":[
  {"id":42,"name":"Nerio Common","version":7,"files":[
    {"name":"node-win-x64.exe"},
    {"name":"service-app.zelarchive","path":"app/service-app.zelarchive","url":"files/app.zelarchive"}]},
  {"id":5,"name":"Other Site","version":1}]})";

class RootServerTest : public ::testing::Test {
protected:
    RootServerTest() {
        WriteFile(site / "node-win-x64.exe", NodeBytes);
        std::filesystem::create_directory(site / "app");
        WriteFile(site / "app/service-app.zelarchive", ArchiveBytes);
        Describe(Description);
        server.emplace(ServerFixturePath("root-server.js"), Arguments());
    }

    std::vector<std::string> Arguments() {
        return {"--site-dir",  site.Path(),
                "--cert",      certificates.File("server.crt"),
                "--key",       certificates.File("server.key"),
                "--client-ca", certificates.File("ca.crt")};
    }
    void Describe(const std::string& json) { WriteFile(site / "sites.json", json); }

    FetchOptions Trusting() { return certificates.Trusting(); }
    FetchOptions WithClient(const std::string& name) { return certificates.Presenting(name); }
    Fetched Rest(const std::string& path, const std::string& method = "GET") {
        FetchOptions options = WithClient("client");
        options.method = method;
        return Fetch(LocalURL(server->Port("rest"), path, "https"), options);
    }
    Fetched File(const std::string& path,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        FetchOptions options = Trusting();
        options.timeout = timeout;
        return Fetch(LocalURL(server->Port("files"), path, "https"), options);
    }
    Fetched Control(const std::string& path, const std::string& method = "GET",
                    const std::string& body = "") {
        return Fetch(LocalURL(server->Port("control"), path), {.method = method, .body = body});
    }

    TestCertificates certificates;
    testing_support::TemporaryDirectory site;
    std::optional<NodeServer> server;
};

TEST_F(RootServerTest, RestPortIsTheFilePortPlusFourAlsoForAGivenPort) {
    const int files = server->Port("files");
    EXPECT_EQ(server->Port("rest"), files + 4);

    server.reset();
    std::vector<std::string> arguments = Arguments();
    arguments.insert(arguments.end(), {"--port", std::to_string(files)});
    server.emplace(ServerFixturePath("root-server.js"), arguments);
    EXPECT_EQ(server->Port("files"), files);
    EXPECT_EQ(server->Port("rest"), files + 4);
}

TEST_F(RootServerTest, SiteListAndManifestsHaveTheirJsonShape) {
    const Fetched list = Rest("/api/nerio-sites");
    const Fetched manifest = Rest("/api/nerio-sites/42");

    ASSERT_EQ(list.result, CURLE_OK) << list.error;
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body,
              R"([{"id":42,"name":"Nerio Common","version":7,"url":"/api/nerio-sites/42"},)"
              R"({"id":5,"name":"Other Site","version":1,"url":"/api/nerio-sites/5"}])");
    EXPECT_THAT(list.head, HasSubstr("Content-Type: application/json\r\n"));
    EXPECT_EQ(manifest.status, 200);
    EXPECT_EQ(manifest.body, R"({"files":[{"name":"node-win-x64.exe","size":22,"hashes":)" +
                                 Hashes(NodeBytes) +
                                 R"(,"url":"/files/42/node-win-x64.exe"},)"
                                 R"({"name":"service-app.zelarchive","size":300000,"hashes":)" +
                                 Hashes(ArchiveBytes) + R"(,"url":"files/app.zelarchive"}]})");
    EXPECT_EQ(Rest("/api/nerio-sites/5").body, R"({"files":[]})");
    EXPECT_EQ(Rest("/api/nerio-sites/9").status, 404);
}

TEST_F(RootServerTest, DescriptionCanMakeTheServerLieOrAnswerAnyText) {
    Describe(R"({"siteListBody":"not json","sites":[
      {"id":"42","name":"Nerio Common","version":-1,"files":[{"name":"node-win-x64.exe","size":5,
        "hashes":{"sha1":"00"},"extra":[1]}]},
      {"id":6,"manifestBody":"{\"files\":3}"}]})");

    EXPECT_EQ(Rest("/api/nerio-sites").body, "not json");
    EXPECT_EQ(Rest("/api/nerio-sites/42").body,
              R"({"files":[{"name":"node-win-x64.exe","size":5,"hashes":{"sha1":"00","sha256":")" +
                  HexDigest(EVP_sha256(), NodeBytes) + R"(","sha512":")" +
                  HexDigest(EVP_sha512(), NodeBytes) +
                  R"("},"url":"/files/42/node-win-x64.exe","extra":[1]}]})");
    EXPECT_EQ(Rest("/api/nerio-sites/6").body, R"({"files":3})");
    EXPECT_EQ(Rest("/api/nerio-using-local-config").body, "0");
}

TEST_F(RootServerTest, FilePortServesTheManifestFilesWithoutAClientCertificate) {
    const Fetched node = File("/files/42/node-win-x64.exe");
    const Fetched archive = File("/files/app.zelarchive");

    ASSERT_EQ(node.result, CURLE_OK) << node.error;
    EXPECT_EQ(node.body, NodeBytes);
    EXPECT_THAT(node.head, HasSubstr("Content-Length: 22\r\n"));
    EXPECT_TRUE(archive.body == ArchiveBytes);
    EXPECT_EQ(File("/files/42/service-app.zelarchive").status, 404);
    EXPECT_EQ(File("/api/nerio-sites").status, 404);
}

TEST_F(RootServerTest, RestPortTakesOnlyClientCertificatesOfItsCa) {
    const std::string url = LocalURL(server->Port("rest"), "/api/nerio-sites", "https");

    EXPECT_NE(Fetch(url, Trusting()).result, CURLE_OK);
    EXPECT_NE(Fetch(url, WithClient("rogue-client")).result, CURLE_OK);
    EXPECT_EQ(Fetch(url, WithClient("client")).status, 200);
}

TEST_F(RootServerTest, AnswersGatherLocalConfigurationAndRevocation) {
    const Fetched gather = Rest("/api/nerio-sites/42", "PUT");
    EXPECT_EQ(gather.status, 200);
    EXPECT_EQ(gather.body, "");
    EXPECT_EQ(Rest("/api/nerio-sites/9", "PUT").status, 404);
    EXPECT_EQ(Rest("/api/nerio-using-local-config").body, "1");
    EXPECT_EQ(Rest("/api/nerio-web-credentials", "DELETE").status, 200);
    const Fetched wrongMethod = Rest("/api/nerio-web-credentials");
    EXPECT_EQ(wrongMethod.status, 405);
    EXPECT_THAT(wrongMethod.head, HasSubstr("Allow: DELETE\r\n"));
    EXPECT_EQ(Rest("/api/nerio-sites", "POST").status, 405);
    EXPECT_EQ(Rest("/api/elsewhere").status, 404);

    const std::string log = Control("/requests").body;
    EXPECT_THAT(log,
                HasSubstr(R"({"listener":"rest","method":"PUT","url":"/api/nerio-sites/42",)"));
    EXPECT_THAT(log, HasSubstr(R"("bodyLength":0,"tls":{"protocol":"TLSv1.3","clientCertificate":)"
                               R"({"subject":"nerio-test-client","issuer":"Nerio Test CA")"));
    EXPECT_THAT(log, HasSubstr(R"("method":"DELETE","url":"/api/nerio-web-credentials")"));
}

TEST_F(RootServerTest, ChangedDescriptionIsServedAtTheNextRequest) {
    Describe(R"({"sites":[{"id":42,"name":"Nerio Common","version":8}]})");
    EXPECT_EQ(Rest("/api/nerio-sites").body,
              R"([{"id":42,"name":"Nerio Common","version":8,"url":"/api/nerio-sites/42"}])");

    Describe("{broken");
    const Fetched broken = Rest("/api/nerio-sites");
    EXPECT_EQ(broken.status, 500);
    EXPECT_THAT(broken.body, HasSubstr("sites.json is not JSON"));
}

TEST_F(RootServerTest, FaultRulesBreakOnlyTheRequestsTheyMatch) {
    const std::string path = "/files/42/node-win-x64.exe";
    std::string corrupted = NodeBytes;
    corrupted[3] = static_cast<char>(~corrupted[3]);
    struct Case {
        std::string rule;
        CURLcode result;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {R"("status":500,"body":"boom")", CURLE_OK, 500, "boom"},
        {R"("corrupt":3)", CURLE_OK, 200, corrupted},
        {R"("truncate":4)", CURLE_PARTIAL_FILE, 200, NodeBytes.substr(0, 4)},
        {R"("stall":"headers")", CURLE_OPERATION_TIMEDOUT, 0, ""},
        {R"("listener":"rest","status":500)", CURLE_OK, 200, NodeBytes},
        {R"("method":"PUT","status":500)", CURLE_OK, 200, NodeBytes},
        {R"("redirect":"/elsewhere")", CURLE_OK, 302, ""},
    };
    for (const Case& c : cases) {
        const std::string rule = R"([{"path":")" + path + "\"," + c.rule + "}]";
        ASSERT_EQ(Control("/faults", "PUT", rule).status, 200) << rule;
        const bool stalls = c.result == CURLE_OPERATION_TIMEDOUT;
        const Fetched answer =
            File(path, stalls ? std::chrono::milliseconds(500) : std::chrono::seconds(10));
        EXPECT_EQ(answer.result, c.result) << rule << ": " << answer.error;
        EXPECT_EQ(answer.status, c.status) << rule;
        EXPECT_TRUE(answer.body == c.body) << rule << ": " << answer.body;
    }
}

TEST_F(RootServerTest, RedirectRuleCanSendTheClientToThePlainPort) {
    const std::string plain = LocalURL(server->Port("plain"), "/api/nerio-sites");
    Control("/faults", "PUT",
            R"({"path":"/api/nerio-sites","listener":"rest","redirect":")" + plain + R"("})");
    const Fetched redirected = Rest("/api/nerio-sites");
    EXPECT_EQ(redirected.status, 302);
    EXPECT_THAT(redirected.head, HasSubstr("Location: " + plain + "\r\n"));

    // The same answers as the REST port, with neither TLS nor a client certificate.
    const Fetched list = Fetch(plain);
    ASSERT_EQ(list.result, CURLE_OK) << list.error;
    EXPECT_EQ(list.status, 200);
    EXPECT_THAT(list.body, HasSubstr(R"([{"id":42,"name":"Nerio Common","version":7,)"));
    EXPECT_EQ(Fetch(LocalURL(server->Port("plain"), "/api/nerio-sites/42")).status, 200);
    EXPECT_EQ(Fetch(LocalURL(server->Port("plain"), "/files/42/node-win-x64.exe")).status, 404);
    EXPECT_THAT(Control("/requests").body,
                HasSubstr(R"({"listener":"plain","method":"GET","url":"/api/nerio-sites",)"));
}

TEST_F(RootServerTest, ResetRuleAbortsTheTransfer) {
    Control("/faults", "PUT", R"({"path":"/files/app.zelarchive","reset":1000})");
    const Fetched answer = File("/files/app.zelarchive");

    EXPECT_NE(answer.result, CURLE_OK);
    EXPECT_LE(answer.body.size(), 1000u);
}

TEST_F(RootServerTest, RuleWithTimesAppliesThatOftenAndIsLogged) {
    Control("/faults", "POST", R"({"path":"/api/nerio-sites","status":503,"times":2})");

    EXPECT_EQ(Rest("/api/nerio-sites").status, 503);
    EXPECT_EQ(Rest("/api/nerio-sites").status, 503);
    EXPECT_EQ(Rest("/api/nerio-sites").status, 200);
    EXPECT_EQ(Control("/faults").body, R"({"rules":[]})");
    EXPECT_THAT(Control("/requests").body, HasSubstr(R"("fault":{"status":503})"));
}

TEST_F(RootServerTest, MalformedRuleIsRefusedAndChangesNothing) {
    Control("/faults", "PUT", R"([{"path":"/api/nerio-sites","status":503}])");
    const std::string before = Control("/faults").body;

    EXPECT_EQ(Control("/faults", "POST", R"({"path":"/x","bogus":1})").status, 400);
    EXPECT_EQ(Control("/faults", "PUT", R"([{"path":"/x","stall":"body"}])").status, 400);
    EXPECT_EQ(Control("/faults", "PUT", R"([{"status":500}])").status, 400);
    EXPECT_EQ(Control("/faults").body, before);
    EXPECT_EQ(Control("/faults", "DELETE").body, R"({"rules":[]})");
}

TEST_F(RootServerTest, RulesFileGivenAtStartApplies) {
    WriteFile(site / "faults.json", R"([{"path":"/api/nerio-using-local-config","status":404}])");
    std::vector<std::string> arguments = Arguments();
    arguments.insert(arguments.end(), {"--faults", site / "faults.json"});
    server.emplace(ServerFixturePath("root-server.js"), arguments);

    EXPECT_EQ(Rest("/api/nerio-using-local-config").status, 404);
}

} // namespace
