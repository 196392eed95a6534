#include "service/verbs/EncryptPasswordCommand.h"

#include "platform/TextObfuscator.h"
#include "service/NerioServiceCommand.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(EncryptPasswordCommand, PrintsThePasswordObfuscatedForThisMachine) {
    testing_support::TemporarySystemRoot root;
    for (const char* password : {"secret", "p\xC3\xA4ss w\xC3\xB6rd", "a{obf}b", "-restart=1"}) {
        SCOPED_TRACE(password);
        const testing_support::ProgramRun run = RunNerioServiceCommand({"--encrypt", password});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "");
        ASSERT_TRUE(run.output.starts_with("{obf}") && run.output.ends_with("\n")) << run.output;
        const std::string line = run.output.substr(0, run.output.size() - 1);
        EXPECT_EQ(textobfuscator::UnobfuscateValue(line).View(), password);
    }
}

TEST(EncryptPasswordCommand, PassesAnObfuscatedPasswordThroughAndRefusesAnEmptyOne) {
    testing_support::TemporarySystemRoot root;
    const struct Case {
        const char* password;
        int exitCode;
        const char* output;
        const char* errors;
    } cases[] = {
        {"{obf}anything", 0, "{obf}anything\n", ""},
        {"{obf}", 0, "{obf}\n", ""},
        {"", 1, "", "The Password to encrypt is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const testing_support::ProgramRun run = RunNerioServiceCommand({"--encrypt", c.password});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
    }
}

} // namespace
