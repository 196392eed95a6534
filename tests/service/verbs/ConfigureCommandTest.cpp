#include "service/verbs/ConfigureCommand.h"

#include "crypto/CryptoSetup.h"
#include "documents/json/JSONWriter.h"
#include "foundation/FileTestSupport.h"
#include "foundation/streams/UStringReceiver.h"
#include "platform/TextObfuscator.h"
#include "service/NerioServiceCommand.h"
#include "service/NerioSystemDerivedKeyEncryptor.h"
#include "support/RegistryValues.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::TemporaryDirectory;

std::vector<AutoUString<UTF8>> Arguments(std::initializer_list<const char*> texts) {
    std::vector<AutoUString<UTF8>> arguments;
    for (const char* text : texts)
        arguments.emplace_back(text);
    return arguments;
}

TEST(ConfigureOptions, AreFoundFromTheThirdArgumentOnAsNameEqualsValue) {
    const struct Case {
        std::vector<AutoUString<UTF8>> arguments;
        const char* expected;
    } cases[] = {
        {Arguments({"nerio", "--configure", "--user=sa"}), "sa"},
        // Without '=', or with nothing after it, the option is absent; a later one counts.
        {Arguments({"nerio", "--configure", "--user", "sa"}), ""},
        {Arguments({"nerio", "--configure", "--user="}), ""},
        {Arguments({"nerio", "--configure", "--user", "--user=", "--user=b"}), "b"},
        // The first '=' splits; the value may hold more.
        {Arguments({"nerio", "--configure", "--user=a=b="}), "a=b="},
        {Arguments({"nerio", "--configure", "--user=="}), "="},
        // The name is a prefix: more letters after it still match.
        {Arguments({"nerio", "--configure", "--username=sa"}), "sa"},
        {Arguments({"nerio", "--configure", "--use=sa"}), ""},
        // The program and the verb are never options.
        {Arguments({"--user=p", "--user=v"}), ""},
        {Arguments({"nerio", "--user=v", "--password=x"}), ""},
        {Arguments({"nerio", "--configure", "--USER=sa"}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FindOptionValue(c.arguments, "--user").View(), c.expected);
    }
}

TEST(ConfigureOptions, APortIsADecimalNumberOrNone) {
    const struct Case {
        const char* argument;
        std::uint32_t expected;
    } cases[] = {
        {"--port=1433", 1433},    {"--port=0", 0},  {"--port=4294967295", 4294967295u},
        {"--port=4294967296", 0}, {"--port=+1", 0}, {"--port=14x", 0},
        {"--port= 1", 0},         {"--port", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(ParseOptionNumber(Arguments({"nerio", "--configure", c.argument}), "--port"),
                  c.expected);
    }
}

TEST(ConfigureOptions, AnInstanceJoinsTheHostAndDropsThePort) {
    const struct Case {
        std::vector<AutoUString<UTF8>> arguments;
        const char* hostname;
        std::uint32_t port;
    } cases[] = {
        {Arguments({"n", "--configure", "--hostname=db", "--port=1433"}), "db", 1433},
        {Arguments({"n", "--configure", "--hostname=db", "--port=1433", "--instance=SQL1"}),
         "db\\SQL1", 0},
        {Arguments({"n", "--configure", "--instance=SQL1"}), "\\SQL1", 0},
        {Arguments({"n", "--configure", "--hostname=db", "--instance="}), "db", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostname);
        const ConfigureOptions options = ParseConfigureOptions(c.arguments);
        EXPECT_EQ(options.hostname.View(), c.hostname);
        EXPECT_EQ(options.port, c.port);
    }
}

TEST(ConfigureOptions, TheDomainIsUpperCasedAndAnObfuscatedPasswordMadePlain) {
    testing_support::TemporarySystemRoot root;
    const AutoUString<UTF8> obfuscated = textobfuscator::ObfuscateValue("p\xC3\xA4ss");
    const std::string passwordOption = "--password=" + std::string(obfuscated.View());
    const ConfigureOptions options =
        ParseConfigureOptions(Arguments({"n", "--configure", "--user=sa", passwordOption.c_str(),
                                         "--domain=corp.stra\xC3\x9F"
                                         "e",
                                         "--directory=/srv/app"}));
    EXPECT_EQ(options.user.View(), "sa");
    EXPECT_EQ(options.password.View(), "p\xC3\xA4ss");
    EXPECT_EQ(options.domain.View(), "CORP.STRASSE");
    EXPECT_EQ(options.directory.View(), "/srv/app");

    // A plain password stays as it is, "{obf}" inside it included.
    EXPECT_EQ(ParseConfigureOptions(Arguments({"n", "--configure", "--password=a{obf}b"}))
                  .password.View(),
              "a{obf}b");
}

TEST(ConfigureFileLocation, IsInAnExistingDirectoryOrNowhere) {
    TemporaryDirectory dir;
    file_test::WriteFile(dir / "file", "x");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "link");
    const struct Case {
        std::string directory;
        std::string expected; // empty: no location
    } cases[] = {
        {dir / "folder", dir / "folder\\db_config.json"},
        {dir / "folder/", dir / "folder\\db_config.json"},
        {dir / "link", dir / "link\\db_config.json"},
        {dir / "file", ""},
        {dir / "absent", ""},
        {dir / "absent/below", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        EXPECT_EQ(ResolveConfigFileLocation(c.directory, ConfigFileName).ToString(), c.expected);
    }

    // No directory: the current one.
    const ScopedCurrentDirectory current(dir / "folder");
    EXPECT_EQ(ResolveConfigFileLocation("", ConfigFileName).ToString(),
              dir / "folder\\db_config.json");
}

TEST(ConfigureJSON, HoldsTheMembersInOrderAndTheOptionalOnesOnlyWhenSet) {
    ConfigureOptions options;
    auto written = [&] {
        AutoUString<UTF8> text;
        UStringReceiver<AutoUString<UTF8>> receiver(&text);
        JSONWriter writer(receiver);
        writer.Begin();
        WriteConfigureJSON(writer, options);
        writer.End();
        return std::string(text.View());
    };
    EXPECT_EQ(written(), R"({"user":"","password":"","hostname":""})");
    options.user = "dXNlcg==";
    options.password = "a/b+c=";
    options.hostname = "db\\SQL1";
    options.domain = "CORP";
    options.port = 1433;
    EXPECT_EQ(
        written(),
        R"({"user":"dXNlcg==","password":"a\u002fb+c=","hostname":"db\\SQL1","domain":"CORP","port":1433})");
}

TEST(ConfigureFile, IsReplacedWholeAndReadableByItsOwnerOnly) {
    TemporaryDirectory dir;
    const std::string target = dir / "db_config.json";
    file_test::WriteFile(target, "old and longer than the new contents");
    std::filesystem::permissions(target, std::filesystem::perms(0644));
    ConfigureOptions options;
    options.user = "u";
    options.password = "p";
    options.hostname = "h";
    ASSERT_TRUE(WriteConfigFile(options, FileLocation(target)));
    EXPECT_EQ(file_test::ReadFile(target), R"({"user":"u","password":"p","hostname":"h"})");
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(target).permissions()), 0600u);
    EXPECT_EQ(file_test::Names(dir.Path()), std::set<std::string>{"db_config.json"});
}

// The verb as a user runs it: the executable, in FIPS mode, on a machine with its values.
class ConfigureCommandRun : public testing::Test {
protected:
    void SetUp() override {
        testing_support::WriteMachineValues(u"8f2c1a3e-5b7d-4c9e-a1f0-3d2b6e8c9a47", 1700000000,
                                            u"NERIO-HOST");
        InitializeCrypto(false); // for the expected texts: the cipher is the same in both modes
    }

    // The cipher text as it stands in the file: Base64, whose '/' the JSON writer escapes.
    static std::string Encrypted(const char* plaintext) {
        std::string text(NerioSystemDerivedKeyEncryptor().Encrypt(plaintext).View());
        for (std::size_t at = 0; (at = text.find('/', at)) != std::string::npos; at += 6)
            text.replace(at, 1, "\\u002f");
        return "\"" + text + "\"";
    }

    std::string ConfigFile() const { return dir_ / "db_config.json"; }

    testing_support::TemporarySystemRoot root_;
    TemporaryDirectory dir_;
};

TEST_F(ConfigureCommandRun, WritesTheOptionsWithTheCredentialsEncrypted) {
    const std::string directory = "--directory=" + dir_.Path();
    const std::string obfuscated =
        "--password=" + std::string(textobfuscator::ObfuscateValue("p\xC3\xA4ss").View());
    const struct Case {
        std::vector<std::string> options;
        std::string expected;
    } cases[] = {
        {{"--user=sa", "--password=pw", "--hostname=db", "--port=1433", "--domain=corp.example",
          directory},
         "{\"user\":" + Encrypted("sa") + ",\"password\":" + Encrypted("pw") +
             R"(,"hostname":"db","domain":"CORP.EXAMPLE","port":1433})"},
        // An instance joins the host name and removes the port.
        {{directory, "--hostname=db", "--port=1433", "--instance=SQL1", "--user=sa"},
         "{\"user\":" + Encrypted("sa") + ",\"password\":" + Encrypted("") +
             R"(,"hostname":"db\\SQL1"})"},
        // Options without '=' are absent; a later one with a value counts.
        {{"--user", "sa", "--port", "1433", "--user=", "--user=app", directory},
         "{\"user\":" + Encrypted("app") + ",\"password\":" + Encrypted("") + R"(,"hostname":""})"},
        // An obfuscated password is encrypted as the plain text it stands for.
        {{obfuscated, directory},
         "{\"user\":" + Encrypted("") + ",\"password\":" + Encrypted("p\xC3\xA4ss") +
             R"(,"hostname":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> arguments{"--configure"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const testing_support::ProgramRun run = RunNerioServiceCommand(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(file_test::ReadFile(ConfigFile()), c.expected);
        EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(ConfigFile()).permissions()),
                  0600u);
    }
}

TEST_F(ConfigureCommandRun, WritesTheSameBytesEveryTimeOnOneMachine) {
    const std::vector<std::string> arguments{"--configure", "--user=sa", "--password=pw",
                                             "--hostname=db", "--directory=" + dir_.Path()};
    ASSERT_EQ(RunNerioServiceCommand(arguments).exitCode, 0);
    const std::string first = file_test::ReadFile(ConfigFile());
    ASSERT_EQ(RunNerioServiceCommand(arguments).exitCode, 0);
    EXPECT_EQ(file_test::ReadFile(ConfigFile()), first);
    EXPECT_EQ(file_test::Names(dir_.Path()), std::set<std::string>{"db_config.json"});
}

TEST_F(ConfigureCommandRun, WithoutADirectoryWritesIntoTheCurrentOne) {
    const ScopedCurrentDirectory current(dir_.Path());
    const testing_support::ProgramRun run = RunNerioServiceCommand({"--configure"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(file_test::ReadFile(ConfigFile()), "{\"user\":" + Encrypted("") + ",\"password\":" +
                                                     Encrypted("") + R"(,"hostname":""})");
}

TEST_F(ConfigureCommandRun, FailuresAreReportedOnStandardErrorWithExitCode1) {
    file_test::WriteFile(dir_ / "file", "x");
    std::filesystem::create_directories(dir_ / "taken/db_config.json");
    const struct Case {
        std::vector<std::string> arguments;
        std::string errors; // the start of the one line of standard error
    } cases[] = {
        {{"--configure", "--directory=" + dir_ / "absent"},
         "The specified directory for the configuration file is invalid: " + dir_ / "absent\n"},
        {{"--configure", "--directory=" + dir_ / "file"},
         "The specified directory for the configuration file is invalid: " + dir_ / "file\n"},
        {{"--configure", "--directory=" + dir_ / "taken"}, "Could not write configuration file: "},
        {{"--configure", "--password={obf}not Base64!", "--directory=" + dir_.Path()}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const testing_support::ProgramRun run = RunNerioServiceCommand(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors);
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
    EXPECT_EQ(file_test::Names(dir_.Path()), (std::set<std::string>{"file", "taken"}));
    EXPECT_EQ(file_test::Names(dir_ / "taken"), std::set<std::string>{"db_config.json"});
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "taken/db_config.json"));
}

} // namespace
