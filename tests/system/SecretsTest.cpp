// A full run (install, deployment, redeployment, a crashing application, every command verb, a
// restart through the service manager, a crash of the service itself, stop and removal), and
// then no log, event-log line, crash report or console output holds the client's private key,
// the AUTH_KEY given to the application, the database password or the machine's
// data-protection key.
#include "support/ProgramRun.h"
#include "system/FileContents.h"
#include "system/NerioMachine.h"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sstream>
#include <unistd.h>

namespace system_tests {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// The base64 lines of a PEM text, without its BEGIN and END lines.
std::vector<std::string> PemBodyLines(const std::string& pem) {
    std::vector<std::string> lines;
    std::istringstream text(pem);
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.find("-----") == std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes)
        hex += {digits[byte >> 4], digits[byte & 15]};
    return hex;
}

std::string Base64(const std::string& bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at + 2 < bytes.size(); at += 3) {
        const unsigned value = static_cast<unsigned char>(bytes[at]) << 16 |
                               static_cast<unsigned char>(bytes[at + 1]) << 8 |
                               static_cast<unsigned char>(bytes[at + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(value >> shift) & 63];
    }
    return text;
}

// The key as the service hands it to the application in AUTH_KEY: unencrypted PKCS#8 PEM.
std::string UnencryptedPkcs8Pem(const std::string& pem) {
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO* out = BIO_new(BIO_s_mem());
    std::string text;
    if (key && PEM_write_bio_PKCS8PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr)) {
        char* data = nullptr;
        const long length = BIO_get_mem_data(out, &data);
        text.assign(data, static_cast<std::size_t>(length));
    }
    BIO_free(out);
    EVP_PKEY_free(key);
    BIO_free(in);
    return text;
}

// The forms in which a binary key could show: raw, hex in either case and base64 at each
// alignment, each cut into pieces long enough to be the key's own.
std::vector<std::string> BinaryKeyTraces(const std::string& key) {
    std::vector<std::string> traces;
    for (std::size_t at = 0; at + 12 <= key.size(); at += 6)
        traces.push_back(key.substr(at, 12));
    std::string hex = Hex(key);
    std::string upper = hex;
    for (char& digit : upper)
        digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    for (const std::string* text : {&hex, &upper}) {
        for (std::size_t at = 0; at + 24 <= text->size(); at += 12)
            traces.push_back(text->substr(at, 24));
    }
    for (std::size_t alignment = 0; alignment < 3; ++alignment) {
        const std::string encoded = Base64(key.substr(alignment));
        for (std::size_t at = 0; at + 16 <= encoded.size(); at += 8)
            traces.push_back(encoded.substr(at, 16));
    }
    return traces;
}

// The log files below `folder`, rotated ones included, and the crash reports.
std::vector<std::string> LogsAndReports(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() &&
            (name.find(".log") != std::string::npos || entry.path().extension() == ".dmp"))
            found.push_back(entry.path().string());
    }
    return found;
}

TEST(SecretsTest, NoLogReportOrConsoleOutputHoldsASecretAfterAFullRun) {
    NerioMachine machine;
    const std::string databasePassword = "Db-Pa55-" + std::to_string(::getpid()) + "-w0rd";

    machine.Install();
    machine.Start();
    machine.WaitForApplication(1);
    machine.PublishSite(2);
    const ApplicationAnswer second = machine.WaitForApplication(2);
    machine.AskApplication("/exit?code=7");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::optional<ApplicationAnswer> next = machine.AskApplication();
            return next && next->processId != second.processId;
        },
        30s));

    // The command verbs, each as a user runs them.
    fs::create_directories(machine.Path("config"));
    const testing_support::ProgramRun configure =
        machine.Command({"--configure", "--user=nerio", "--password=" + databasePassword,
                         "--hostname=db.example", "--directory=" + machine.Path("config")});
    EXPECT_EQ(configure.exitCode, 0) << configure.output;
    const std::string configuration = FileBytes(machine.Path("config/db_config.json"));
    EXPECT_THAT(configuration, HasSubstr(R"("hostname":"db.example")"));
    EXPECT_THAT(configuration, Not(HasSubstr(databasePassword)));
    const testing_support::ProgramRun encrypt = machine.Command({"--encrypt", databasePassword});
    EXPECT_EQ(encrypt.exitCode, 0) << encrypt.output;
    EXPECT_THAT(encrypt.output, HasSubstr("{obf}"));
    const testing_support::ProgramRun commonName =
        machine.Command({"--getCommonNameFromCert", machine.CertFolder() + "/auth_cert.crt"});
    EXPECT_EQ(commonName.exitCode, 0) << commonName.output;
    EXPECT_EQ(commonName.output, "ZEL Test Client\n");
    const testing_support::ProgramRun revoke = machine.Command({"--revokeCredentials"});
    EXPECT_EQ(revoke.exitCode, 0) << revoke.output;
    EXPECT_THAT(machine.RootServerRequests(),
                HasSubstr(R"("method":"DELETE","url":"/api/nerio-web-credentials")"));

    // A restart through the service manager brings the application back under a new process.
    const int service = machine.ServiceProcess();
    const testing_support::ProgramRun restart = machine.Command({"-restart"});
    EXPECT_EQ(restart.exitCode, 1) << restart.output;
    EXPECT_NE(machine.ServiceProcess(), service);
    machine.WaitForApplication(2);
    machine.Stop();

    // The service fails before its logs exist (no log path it can use, and an install folder,
    // where the default would go, that cannot be made), which writes a crash report beside the
    // executable.
    machine.SetSetting("NerioService", "Logging", "LogPath",
                       machine.CertFolder() + "/auth_key.key/service-wrapper.log");
    machine.SetSetting("NerioAppEnv", "Nerio", "DIR", machine.CertFolder() + "/auth_key.key/x");
    machine.Command({"-s"});
    ASSERT_TRUE(WaitUntil([&] { return machine.QueryServiceState().state == 1; }, 30s));
    machine.RemoveSetting("NerioService", "Logging", "LogPath");
    machine.SetSetting("NerioAppEnv", "Nerio", "DIR", machine.InstallFolder());
    machine.Uninstall();

    std::vector<std::pair<std::string, std::string>> outputs = {
        {"console output", machine.ConsoleOutput()},
        {"service output", machine.ServiceOutput()},
        {"event log", machine.EventLog()},
    };
    bool reported = false;
    for (const std::string& file : LogsAndReports(machine.InstallFolder())) {
        outputs.emplace_back(file, FileBytes(file));
        reported = reported || fs::path(file).extension() == ".dmp";
    }
    EXPECT_TRUE(reported) << "no crash report was written";
    ASSERT_THAT(machine.WrapperLog(), HasSubstr("[Nerio] process started"));

    const std::string privateKey = FileBytes(machine.CertFolder() + "/auth_key.key");
    const std::string authKey = UnencryptedPkcs8Pem(privateKey);
    ASSERT_FALSE(authKey.empty());
    // The machine key file holds a mark, the key's id (which every protected blob names) and
    // the 32 secret bytes.
    const std::string machineKey = FileBytes(machine.SystemRoot() + "/machine.key");
    ASSERT_EQ(machineKey.size(), 52u) << "the verbs made no data-protection key";
    const std::string dataProtectionKey = machineKey.substr(20);
    const std::vector<std::pair<std::string, std::vector<std::string>>> secrets = {
        {"private key", PemBodyLines(privateKey)},
        {"AUTH_KEY", PemBodyLines(authKey)},
        {"database password", {databasePassword}},
        {"data-protection key", BinaryKeyTraces(dataProtectionKey)},
    };
    for (const auto& [secret, traces] : secrets) {
        ASSERT_FALSE(traces.empty()) << secret;
        for (const auto& [where, text] : outputs) {
            for (const std::string& trace : traces)
                EXPECT_EQ(text.find(trace), std::string::npos)
                    << "the " << secret << " in " << where;
        }
    }
}

} // namespace
} // namespace system_tests
