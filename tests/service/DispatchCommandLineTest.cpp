#include "service/DispatchCommandLine.h"

#include "foundation/FileTestSupport.h"
#include "service/NerioServiceCommand.h"
#include "support/AdoptedProcesses.h"
#include "support/CapturedStandardError.h"
#include "support/ServiceProcess.h"
#include "support/TemporaryDirectory.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::ProgramRun;

constexpr char kNoSuchService[] =
    "OpenService failed - The specified service does not exist as an installed service.\n";
constexpr char kCannotConnect[] =
    "The service process could not connect to the service controller.";
// What the service framework leaves when it is asked to run outside the service manager.
const std::string kNotUnderTheServiceManager =
    std::string("ZELNerio 0xC0000002 S-1-5-18 ") + kCannotConnect;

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
    enum Outcome { Verb, Restart, Framework, MissingArgument };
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
        // A verb without its argument says so and fails; the service is not run.
        {{"--encrypt"}, MissingArgument},
        {{"--getCommonNameFromCert"}, MissingArgument},
        {{}, Framework},
        // Neither a verb nor a switch.
        {{"--help"}, Framework},
        {{"--bogus"}, Framework},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments)
            trace += argument + " ";
        SCOPED_TRACE(trace);
        const int attemptsBefore = ServiceRunAttempts();
        const ProgramRun run = RunNerioServiceCommand(c.arguments);
        EXPECT_EQ(ServiceRunAttempts() - attemptsBefore, c.outcome == Framework ? 1 : 0);
        // Run by hand outside the service manager, the program says why it does nothing.
        if (c.outcome != MissingArgument) {
            EXPECT_EQ(run.errors, c.outcome == Framework ? kCannotConnect + std::string("\n") : "");
        }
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
        case MissingArgument:
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors,
                      c.arguments[0] == "--encrypt"
                          ? "The verb --encrypt needs the password to encrypt after it.\n"
                          : "The verb --getCommonNameFromCert needs the certificate "
                            "file after it.\n");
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

    // Installed but stopped: it cannot be stopped, which it says, so it is not restarted.
    ProgramRun run = RunNerioServiceCommand({"--encrypt", "x", "-restart"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "ZELNerio failed to stop: The service has not been started.\n");

    ASSERT_EQ(testing_support::RunProgram(service, {"-s"}).exitCode, 1);
    const unsigned first = testing_support::ProcessOfService(u"ZELNerio");
    ASSERT_NE(first, 0u);
    // Someone without rights, who may read the records, cannot restart it.
    std::filesystem::permissions(root_.Path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    run = testing_support::RunProgramAsNobody(NERIO_SERVICE_PATH, {"-restart"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "OpenSCManager failed - Access is denied.\n");
    EXPECT_EQ(testing_support::ProcessOfService(u"ZELNerio"), first);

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
    testing_support::CapturedStandardError errors;
    win32::FailNextCall("CommandLineToArgvW", win32::ERROR_NOT_ENOUGH_MEMORY);
    const char16_t* const arguments[] = {u"nerio-service", u"--encrypt", u"x", nullptr};
    const int exitCode = ::DispatchCommandLine(3, arguments);
    EXPECT_EQ(errors.Text(), "Failed to parse command line arguments\n");
    EXPECT_EQ(exitCode, 1);
}

} // namespace
