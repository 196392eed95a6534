#include "service/ServiceRestart.h"

#include "foundation/files/FileLocation.h"
#include "support/RecordedLog.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>

namespace {

using testing_support::RecordedLog;
using testing_support::RecordingLogWriter;

TEST(ServiceRestart, TheCommandLineQuotesTheExecutableAndEndsInABlank) {
    const std::string executable(GetExecutableLocation().Text().View());
    const std::u16string expected =
        u"\"" + std::u16string(executable.begin(), executable.end()) + u"\" -restart ";
    const AutoUString<UTF16> commandLine = FormatRestartCommandLine();
    EXPECT_EQ(std::u16string(commandLine.Text().View()), expected);
    // Terminated for the process start, which takes it as a C string.
    EXPECT_EQ(commandLine.Begin()[expected.size()], u'\0');
}

TEST(ServiceRestart, AProcessThatCannotStartIsLoggedAndTheServiceGoesOn) {
    RecordedLog log;
    win32::FailNextCall("CreateProcessW", win32::ERROR_NOT_ENOUGH_MEMORY);
    RequestServiceRestart();
    EXPECT_EQ(log.Lines(), (RecordingLogWriter::Batch{
                               "critical: [Nerio] Creating a new process to restart Nerio service.",
                               "critical: [Nerio] Unable to launch a process to restart."}));
}

} // namespace
