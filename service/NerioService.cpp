#include "service/NerioService.h"

#include "foundation/core/DescribeCurrentException.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/logging/LoggingScope.h"
#include "foundation/logging/OutputDebugStringLogWriter.h"
#include "foundation/logging/RotatingLogWriter.h"
#include "foundation/threads/ThreadLabel.h"
#include "platform/CNTService.h"
#include "platform/ConfigurationNumber.h"
#include "platform/ConfigurationString.h"
#include "service/DirectoryPermissions.h"
#include "service/InstallationPaths.h"
#include "win32/Debugger.h"

#include <cstdlib>
#include <memory>
#include <mutex>

Event GlobalStopEvent;

namespace {

constexpr std::uint32_t defaultLogMaxSize = 5242880;

void LogCritical(TextRange text) {
    if (IsLogCategoryEnabled("critical"))
        LogStatement("critical") << text;
}

// A writer registered with the log manager for the holder's lifetime; removing it hands it what
// is still queued for it.
class RegisteredLogWriter {
public:
    explicit RegisteredLogWriter(std::unique_ptr<LogWriter> writer) : writer_(std::move(writer)) {
        LogManager::Instance().AddWriter(*writer_);
    }
    ~RegisteredLogWriter() { LogManager::Instance().RemoveWriter(*writer_); }
    RegisteredLogWriter(const RegisteredLogWriter&) = delete;
    RegisteredLogWriter& operator=(const RegisteredLogWriter&) = delete;

private:
    std::unique_ptr<LogWriter> writer_;
};

// <application>/"Logging"/"LogPath", or `fallback` when that is empty.
FileLocation LogLocation(const char* application, const FileLocation& fallback) {
    const ConfigurationString path(2, application, "Logging", "LogPath", "");
    return path.Value().IsEmpty() ? fallback : FileLocation(path.Value());
}

// <application>/"Logging"/"LogMaxSize" in bytes: a decimal number up to 4294967295, else
// 5242880.
std::uint32_t LogSizeLimit(const char* application) {
    const ConfigurationString size(2, application, "Logging", "LogMaxSize", "");
    return ParseDecimal32OrDefault(size.Value(), defaultLogMaxSize);
}

// The service's own lines: "critical", and "debug" when "Verbose" is not 0.
std::unique_ptr<RotatingLogWriter> MakeWrapperLog() {
    const FileLocation location = LogLocation(
        "NerioService", ChildFileLocation(GetInstallDirectory(), "service-wrapper.log"));
    const std::uint32_t sizeLimit = LogSizeLimit("NerioService");
    const ConfigurationNumber verbose(2, "NerioService", "Logging", "Verbose", 0);
    AdjustDirectoryPermissions(location);
    auto writer = std::make_unique<RotatingLogWriter>(location, sizeLimit,
                                                      RotatingLogWriter::TimeStampedMode, 0);
    writer->AddCategory("critical");
    if (verbose.Value() != 0)
        writer->AddCategory("debug");
    return writer;
}

// The application's output lines as it wrote them ("service-app").
std::unique_ptr<RotatingLogWriter> MakeApplicationLog() {
    const FileLocation location =
        LogLocation("Nerio", ChildFileLocation(ChildFileLocation(GetNerioRootDirectory(), "logs"),
                                               "service-app.log"));
    auto writer = std::make_unique<RotatingLogWriter>(location, LogSizeLimit("Nerio"),
                                                      RotatingLogWriter::MessageMode, 1);
    writer->AddCategory("service-app");
    return writer;
}

// The debugger's writers are made once per process, however often the service runs in it, and
// leave the log manager at exit.
std::unique_ptr<OutputDebugStringLogWriter> debuggerDebugWriter;
std::unique_ptr<OutputDebugStringLogWriter> debuggerCriticalWriter;
std::once_flag debuggerWritersMade;

void RemoveDebuggerWriters() {
    for (std::unique_ptr<OutputDebugStringLogWriter>* writer :
         {&debuggerDebugWriter, &debuggerCriticalWriter}) {
        LogManager::Instance().RemoveWriter(**writer);
        writer->reset();
    }
}

void AddDebuggerWriters() {
    if (!win32::IsDebuggerPresent())
        return;
    std::call_once(debuggerWritersMade, [] {
        debuggerDebugWriter = std::make_unique<OutputDebugStringLogWriter>("debug");
        LogManager::Instance().AddWriter(*debuggerDebugWriter);
        debuggerCriticalWriter = std::make_unique<OutputDebugStringLogWriter>("critical");
        LogManager::Instance().AddWriter(*debuggerCriticalWriter);
        std::atexit(RemoveDebuggerWriters);
    });
}

void RunService() {
    LogCritical("Nerio service version 9.5.12.68 starting");
    AdjustDataDirectoryPermissions();
}

} // namespace

void RunNerioService() {
    // Until the body has run through, the service manager is told of a failed start, also
    // when setting up the logs fails and the failure leaves the body.
    SetLiveServiceExitCode(NerioServiceSetupFailed);
    SetCurrentThreadName("Main Thread");
    const LoggingScope logging;
    const RegisteredLogWriter wrapperLog(MakeWrapperLog());
    AddDebuggerWriters();
    const RegisteredLogWriter applicationLog(MakeApplicationLog());
    try {
        RunService();
        SetLiveServiceExitCode(0);
    } catch (...) {
        LogCritical(DescribeCurrentException());
    }
}

void OnServiceStop() {
    LogCritical("Nerio received stop request");
    GlobalStopEvent.Set();
}
