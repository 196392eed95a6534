#include "service/ServiceAppEnvironment.h"

#include "foundation/FileTestSupport.h"
#include "foundation/files/FileIOError.h"
#include "platform/ConfigurationKey.h"
#include "platform/WindowsSettingStore.h"
#include "service/LocalRootServer.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <openssl/evp.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace service_tests;
using Variables = std::map<std::string, std::string>;

constexpr std::int64_t kSomeDate = 1'765'000'000'000'000;

// A setting of the application "Nerio": module, variable, value.
struct NerioSetting {
    const char* module;
    const char* variable;
    const char* value;
};

// The decimal value of hexadecimal digits, by long division: an independent reading of the
// serial number that `openssl x509 -serial` prints.
std::string DecimalOfHex(std::string hex) {
    std::string decimal;
    while (hex.find_first_not_of('0') != std::string::npos) {
        std::string quotient;
        unsigned remainder = 0;
        for (char digit : hex) {
            remainder = remainder * 16 +
                        static_cast<unsigned>(std::stoi(std::string(1, digit), nullptr, 16));
            quotient.push_back("0123456789ABCDEF"[remainder / 10]);
            remainder %= 10;
        }
        decimal.insert(decimal.begin(), static_cast<char>('0' + remainder));
        hex = quotient;
    }
    return decimal.empty() ? "0" : decimal;
}

const std::string& ClientSerialNumber() {
    static const std::string serial = [] {
        const testing_support::ProgramRun run =
            testing_support::RunProgram("/usr/bin/openssl", {"x509", "-noout", "-serial", "-in",
                                                             CertificateFile("client.crt")});
        const std::string prefix = "serial=";
        EXPECT_EQ(run.output.rfind(prefix, 0), 0u) << run.output;
        return DecimalOfHex(
            run.output.substr(prefix.size(), run.output.find('\n') - prefix.size()));
    }();
    return serial;
}

// Sets PATH for as long as it lives (or removes it), then puts back what was there.
class ScopedPath {
public:
    explicit ScopedPath(const std::optional<std::string>& value) {
        if (const char* previous = std::getenv("PATH"))
            previous_ = previous;
        if (value)
            ::setenv("PATH", value->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    ~ScopedPath() {
        if (previous_)
            ::setenv("PATH", previous_->c_str(), 1);
    }

private:
    std::optional<std::string> previous_;
};

class ServiceAppEnvironmentTest : public testing::Test {
protected:
    // Settings of a fresh registry: the root server is asked on 127.0.0.1.
    static void PointAtTheRootServer() {
        ASSERT_TRUE(WriteConfigurationString(2, "NerioAppEnv", "PLATFORM", "HOST", "127.0.0.1"));
    }

    Variables Build(X509* caCertificate) {
        const ClientCredentials credentials(Certificate("client"), PrivateKey("client"));
        const ChildEnvironment environment =
            BuildServiceAppEnvironment(FileLocation(root.Path()), caCertificate, credentials,
                                       server.RestPort(), Interruptor::None());
        const std::vector<std::string> list = environment.ToList();
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        Variables variables;
        for (const std::string& entry : list)
            variables.emplace(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
        return variables;
    }

    // What the application gets when nothing is set, but PATH.
    Variables Defaults() const {
        return {
            {"PATH", "/usr/bin:/bin"},
            {"NODE_ENV", "production"},
            {"APP_CA", file_test::ReadFile(CertificateFile("ca.crt"))},
            {"APP_PORT", "5000"},
            {"PLATFORM_PORT", std::to_string(server.RestPort())},
            {"WORK_DIR", root / "sites"},
            {"LOG_DIR", root / "logs"},
            {"LOG_MAX_SIZE", "5242880"},
            {"DEBUG", "kx*,-kx:database:debug"},
            {"AUTH_CERT", file_test::ReadFile(CertificateFile("client.crt"))},
            {"AUTH_SERIAL", ClientSerialNumber()},
            {"REDIRECT_PORT", "80"},
            {"WEB_PORT", "443"},
            {"WEB_STRICT_TRANSPORT_SECURITY", "0"},
            {"PLATFORM_VERSION", "9.5.12.68"},
            {"PLATFORM_SCHEMA", "Dideduzoze 9.96"},
            // The root server's host setting is the agent's "_NerioAppEnv_PLATFORM_HOST".
            {"PLATFORM_HOST", "127.0.0.1"},
        };
    }

    LocalRootServer server;
    testing_support::TemporaryDirectory root;
};

TEST_F(ServiceAppEnvironmentTest, EveryVariableFollowsItsSettingsFilesAndConditions) {
    struct Case {
        const char* what;
        std::vector<NerioSetting> settings;
        std::vector<std::pair<const char*, const char*>> clientSettings;
        std::vector<const char*> deletedClientSettings;
        std::vector<const char*> files;       // created in ROOT
        std::vector<const char*> directories; // created in ROOT
        std::optional<std::string> path = "/usr/bin:/bin";
        Variables changes;                  // from the defaults
        std::vector<const char*> absent;    // left out, of the defaults
        const char* usingLocalConfig = "0"; // the root server's answer
    } cases[] = {
        {"nothing set"},
        {"settings replace the defaults",
         {{"Monitor", "Port", "8080"},
          {"Logging", "LogMaxSize", "100"},
          {"Logging", "Filter", "kx:*"},
          {"ETL", "DelaySeconds", "30"},
          {"ETL", "StatisticsThreshold", "1000"},
          {"Redirect", "Port", "8081"},
          {"HTTPS", "Port", "9443"},
          {"HTTPS", "StrictTransportSecurity", "1"},
          {"HTTPS", "Ciphers", "ECDHE-ECDSA-AES128-GCM-SHA256"}},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {{"APP_PORT", "8080"},
          {"LOG_MAX_SIZE", "100"},
          {"DEBUG", "kx:*"},
          {"ETL_DELAY_SECONDS", "30"},
          {"ETL_STATISTICS_THRESHOLD", "1000"},
          {"REDIRECT_PORT", "8081"},
          {"WEB_PORT", "9443"},
          {"WEB_STRICT_TRANSPORT_SECURITY", "1"},
          {"WEB_CIPHERS", "ECDHE-ECDSA-AES128-GCM-SHA256"}}},
        {"empty settings leave their variables out",
         {{"Monitor", "Port", ""},
          {"Logging", "LogMaxSize", ""},
          {"Logging", "Filter", ""},
          {"ETL", "DelaySeconds", ""},
          {"Redirect", "Port", ""},
          {"HTTPS", "Port", ""},
          {"HTTPS", "StrictTransportSecurity", ""},
          {"HTTPS", "Ciphers", ""}},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {},
         {"APP_PORT", "LOG_MAX_SIZE", "DEBUG", "REDIRECT_PORT", "WEB_PORT",
          "WEB_STRICT_TRANSPORT_SECURITY"}},
        {"redirection switched off",
         {{"Redirect", "Enable", "0"}, {"Redirect", "Port", "8081"}},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {},
         {"REDIRECT_PORT"}},
        {"redirection switched on by any other number",
         {{"Redirect", "Enable", "2"}},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {},
         {}},
        {"redirection with an unreadable switch keeps its default",
         {{"Redirect", "Enable", "no"}},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {},
         {}},
        {"a Windows log path gives its folder",
         {{"Logging", "LogPath", "D:\\logs\\app.log"}},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {{"LOG_DIR", "D:/logs"}}},
        {"a Linux log path gives its folder",
         {{"Logging", "LogPath", "/var/log/nerio/service-app.log"}},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {{"LOG_DIR", "/var/log/nerio"}}},
        {"client settings replace and add",
         {},
         {{"_NerioAppEnv_WEB_PORT", "8443"},
          {"_NerioAppEnv_FOO", "bar"},
          {"_NerioAppEnv_NODE_ENV", "development"},
          {"_NerioAppEnv_APP_PORT", ""},
          {"_NerioAppEnv_DEBUG", "deleted"}},
         {"_NerioAppEnv_DEBUG"},
         {},
         {},
         "/usr/bin:/bin",
         {{"WEB_PORT", "8443"}, {"FOO", "bar"}, {"NODE_ENV", "development"}}},
        {"a TLS key alone is not used", {}, {}, {}, {"ssl.pvk"}},
        {"a TLS certificate alone is not used", {}, {}, {}, {"ssl.crt"}},
        {"a TLS key and certificate",
         {},
         {},
         {},
         {"ssl.pvk", "ssl.crt"},
         {},
         "/usr/bin:/bin",
         {{"WEB_KEY_FILE", root / "ssl.pvk"}, {"WEB_CERT_FILE", root / "ssl.crt"}}},
        {"DH parameters alone",
         {},
         {},
         {},
         {"ssl.dhparam"},
         {},
         "/usr/bin:/bin",
         {{"WEB_DHPARAM_FILE", root / "ssl.dhparam"}}},
        {"a folder counts as a file",
         {},
         {},
         {},
         {"ssl.pvk"},
         {"ssl.crt", "ssl.dhparam"},
         "/usr/bin:/bin",
         {{"WEB_KEY_FILE", root / "ssl.pvk"},
          {"WEB_CERT_FILE", root / "ssl.crt"},
          {"WEB_DHPARAM_FILE", root / "ssl.dhparam"}}},
        {"no PATH", {}, {}, {}, {}, {}, std::nullopt, {}, {"PATH"}},
        {"an empty PATH", {}, {}, {}, {}, {}, std::string(), {}, {"PATH"}},
        {"mastheads from the root server's custom configuration",
         {},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {{"USING_CUSTOM_MASTHEADS", "1"}},
         {},
         "1"},
        {"only the single byte 1 tells custom mastheads",
         {},
         {},
         {},
         {},
         {},
         "/usr/bin:/bin",
         {},
         {},
         "1\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TemporarySystemRoot systemRoot;
        PointAtTheRootServer();
        server.Describe(std::string(R"({"usingLocalConfig":")") + c.usingLocalConfig + "\"}");
        for (const NerioSetting& setting : c.settings)
            ASSERT_TRUE(WriteConfigurationString(2, "Nerio", setting.module, setting.variable,
                                                 setting.value));
        for (const auto& [name, value] : c.clientSettings) {
            bool refused = false;
            ASSERT_TRUE(
                GetClientSettingStore().SetValue("Client", name, value, kSomeDate, refused));
        }
        for (const char* name : c.deletedClientSettings) {
            bool refused = false;
            ASSERT_TRUE(
                GetClientSettingStore().DeleteValue("Client", name, kSomeDate + 1, refused));
        }
        for (const char* name : c.files)
            std::ofstream(root / name) << "x";
        for (const char* name : c.directories)
            std::filesystem::create_directory(root / name);

        Variables expected = Defaults();
        for (const auto& [name, value] : c.changes)
            expected[name] = value;
        for (const char* name : c.absent)
            expected.erase(name);
        Variables variables;
        {
            ScopedPath path(c.path);
            variables = Build(Certificate("ca"));
        }
        // The key is checked on its own: PEM writers need not agree on every byte.
        ASSERT_EQ(variables.count("AUTH_KEY"), 1u);
        variables.erase("AUTH_KEY");
        EXPECT_EQ(variables, expected);

        for (const char* name : c.files)
            std::filesystem::remove(root / name);
        for (const char* name : c.directories)
            std::filesystem::remove(root / name);
    }
}

TEST_F(ServiceAppEnvironmentTest, TheKeyIsUnencryptedPKCS8OfTheClientKey) {
    testing_support::TemporarySystemRoot systemRoot;
    PointAtTheRootServer();
    const Variables variables = Build(Certificate("ca"));
    const std::string& key = variables.at("AUTH_KEY");
    EXPECT_EQ(key.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(EVP_PKEY_eq(ReadPrivateKeyFromPEM(key).get(), PrivateKey("client")), 1);
}

TEST_F(ServiceAppEnvironmentTest, TheRootServerIsAskedOnItsHostWithTheClientCertificate) {
    testing_support::TemporarySystemRoot systemRoot;
    PointAtTheRootServer();
    Build(Certificate("ca"));
    const std::vector<SeenRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Line(), "rest GET /api/nerio-using-local-config");
    EXPECT_EQ(requests[0].clientCertificate, "nerio-test-client");
    // The host the setting names, not its default "localhost".
    EXPECT_NE(
        server.Control("GET", "/requests").find("127.0.0.1:" + std::to_string(server.RestPort())),
        std::string::npos);
}

TEST_F(ServiceAppEnvironmentTest, AFailedRootServerRequestFailsTheEnvironment) {
    testing_support::TemporarySystemRoot systemRoot;
    PointAtTheRootServer();
    server.SetFaults(R"({"path":"/api/nerio-using-local-config","reset":0})");
    EXPECT_ANY_THROW(Build(Certificate("ca")));
}

TEST_F(ServiceAppEnvironmentTest, ALogPathWithoutAFolderFails) {
    testing_support::TemporarySystemRoot systemRoot;
    PointAtTheRootServer();
    ASSERT_TRUE(WriteConfigurationString(2, "Nerio", "Logging", "LogPath", "app.log"));
    EXPECT_THROW(Build(Certificate("ca")), InvalidFileLocation);
}

} // namespace
