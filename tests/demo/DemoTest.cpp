// scripts/demo, the README's run command, run as a user runs it (on this build's programs): the
// application must answer and nothing it started may be left running.
#include "foundation/FileTestSupport.h"
#include "support/AdoptedProcesses.h"
#include "support/ProgramRun.h"
#include "support/TemporaryDirectory.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testing_support::CapturedOutput;
using testing_support::ProgramRun;

// Reaps what has ended; true when no child is left at all.
bool NoChildLeft() {
    for (;;) {
        const pid_t child = waitpid(-1, nullptr, WNOHANG);
        if (child > 0)
            continue;
        return child < 0 && errno == ECHILD;
    }
}

// A demo takes a few seconds: the service downloads this machine's node (about 100 MB) over
// HTTPS with its digests, deploys it and starts the application.
TEST(Demo, TheApplicationAnswersAndNothingIsLeftRunning) {
    const struct Case {
        std::vector<std::string> options;
        const char* banner;
        const char* library;
    } cases[] = {
        {{},
         "OpenSSL Initialized (Non-FIPS Mode)",
         "Using OpenSSL crypto library libZELcrypto64 - "},
        {{"--fips"},
         "OpenSSL Initialized (FIPS Mode)",
         "Using OpenSSL crypto library libZELcryptoFIPS64 - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        testing_support::TemporaryDirectory dir;
        {
            // Whatever the demo leaves behind becomes a child of this test.
            const testing_support::AdoptedProcesses adopted;
            std::vector<std::string> arguments{ZEL_SOURCE_DIR "/scripts/demo", "--build-dir",
                                               ZEL_BUILD_DIR, "--work-dir", dir / "demo"};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            const ProgramRun run = testing_support::RunProgram("/bin/bash", arguments, {},
                                                               CapturedOutput::StandardAndErrors);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("Nerio demo application"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("  APP_PORT: "), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.banner), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.library), std::string::npos) << run.output;
            EXPECT_TRUE(NoChildLeft()) << "the demo left a process running";
        }
        const std::string wrapperLog =
            file_test::ReadFile(dir / "demo/install/service-wrapper.log");
        EXPECT_NE(wrapperLog.find("Nerio received stop request"), std::string::npos) << wrapperLog;
        EXPECT_NE(
            file_test::ReadFile(dir / "demo/install/Nerio/logs/service-app.log").find("{\"app\":"),
            std::string::npos);
    }
}

} // namespace
