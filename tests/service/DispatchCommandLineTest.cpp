#include "service/DispatchCommandLine.h"

#include "foundation/FileTestSupport.h"
#include "service/NerioServiceCommand.h"
#include "support/AdoptedProcesses.h"
#include "support/ServiceProcess.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ProgramRun;

constexpr char kNoSuchService[] =
    "OpenService failed - The specified service does not exist as an installed service.\n";
// What the service framework leaves when it is asked to run outside the service manager.
constexpr char kNotUnderTheServiceManager[] =
    "ZELNerio 0xC0000002 S-1-5-18 The service process could not connect to the service "
    "controller.";

class DispatchCommandLine : public testing::Test {
protected:
    // The event log's lines that say the framework tried to run the service.
    int ServiceRunAttempts() const {
        const std::string log = file_test::ReadFile(root_ / "eventlog/Application.log");
        int count = 0;
        for (std::size_t at = 0;
             (at = log.find(kNotUnderTheServiceManager, at)) != std::string::npos; ++at)
            ++count;
        return count;
    }

    testing_support::TemporarySystemRoot root_;
};

TEST_F(DispatchCommandLine, RestartAnywhereVerbsFirstAndWholeElseTheServiceFramework) {
    enum Outcome { Verb, Restart, Framework };
    const struct Case {
        std::vector<std::string> arguments;
        Outcome outcome;
    } cases[] = {
        {{"--encrypt", "x"}, Verb},
        // The restart switch, wherever it is, is all that is done.
        {{"-restart"}, Restart},
        {{"--encrypt", "x", "-restart"}, Restart},
        {{"--encrypt", "-restart"}, Restart},
        {{"-d", "-restart"}, Restart},
        // Only that exact text is the switch.
        {{"--encrypt", "-Restart"}, Verb},
        {{"--encrypt", "-restart=1"}, Verb},
        {{"--encrypt", "--restart"}, Verb},
        // Verb names count whole, byte for byte, as the first argument only.
        {{"--encryptx", "x"}, Framework},
        {{"--Encrypt", "x"}, Framework},
        {{"x", "--encrypt", "y"}, Framework},
        {{"--encryp", "x"}, Framework},
        // A verb without its argument is no verb.
        {{"--encrypt"}, Framework},
        {{"--getCommonNameFromCert"}, Framework},
        {{}, Framework},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments)
            trace += argument + " ";
        SCOPED_TRACE(trace);
        const int attemptsBefore = ServiceRunAttempts();
        const ProgramRun run = RunNerioServiceCommand(c.arguments);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(ServiceRunAttempts() - attemptsBefore, c.outcome == Framework ? 1 : 0);
        switch (c.outcome) {
        case Verb:
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_TRUE(run.output.starts_with("{obf}")) << run.output;
            break;
        case Restart:
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.output, kNoSuchService);
            break;
        case Framework:
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.output, "");
            break;
        }
    }
}

TEST_F(DispatchCommandLine, ConfigureRunsWithoutOptions) {
    testing_support::TemporaryDirectory dir;
    const ScopedCurrentDirectory current(dir.Path());
    const ProgramRun run = RunNerioServiceCommand({"--configure"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(file_test::ReadFile(dir / "db_config.json").starts_with("{\"user\":"));
}

// Stopping and starting take the framework's whole-second looks at the status: about 2 s.
TEST_F(DispatchCommandLine, RestartStopsTheInstalledServiceAndStartsItAgain) {
    testing_support::AdoptedProcesses adopted;
    const std::string service = testing_support::ProgramDirectory() + "/waiting_nerio_service";
    ASSERT_EQ(testing_support::RunProgram(service, {"-i"}).exitCode, 1);

    // Installed but stopped: it cannot be stopped, so it is not restarted.
    ProgramRun run = RunNerioServiceCommand({"--encrypt", "x", "-restart"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");

    ASSERT_EQ(testing_support::RunProgram(service, {"-s"}).exitCode, 1);
    const unsigned first = testing_support::ProcessOfService(u"ZELNerio");
    ASSERT_NE(first, 0u);
    run = RunNerioServiceCommand({"--encrypt", "x", "-restart"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.starts_with("Stopping ZELNerio.")) << run.output;
    EXPECT_TRUE(run.output.ends_with("ZELNerio started.\n")) << run.output;
    EXPECT_TRUE(testing_support::AdoptedProcesses::WaitForExit(static_cast<int>(first)));
    const unsigned second = testing_support::ProcessOfService(u"ZELNerio");
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(testing_support::RunProgram(service, {"-u"}).exitCode, 1);
}

// In this process, so that the stand-in can be made to fail the split.
TEST(DispatchCommandLineInProcess, ACommandLineThatCannotBeSplitIsAnErrorLineAndExitCode1) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    win32::FailNextCall("CommandLineToArgvW", win32::ERROR_NOT_ENOUGH_MEMORY);
    const char16_t* const arguments[] = {u"nerio-service", u"--encrypt", u"x", nullptr};
    const int exitCode = ::DispatchCommandLine(3, arguments);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(pipeEnds[1]);
    char buffer[256];
    const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(std::string(buffer, count > 0 ? static_cast<std::size_t>(count) : 0),
              "Failed to parse command line arguments\n");
}

} // namespace
