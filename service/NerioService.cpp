#include "service/NerioService.h"

#include "crypto/CryptoSetup.h"
#include "crypto/digests/DigestPolicy.h"
#include "crypto/tls/TLSCipherList.h"
#include "documents/masthead/ClientMastheadPath.h"
#include "documents/masthead/MastheadSignaturePolicy.h"
#include "documents/masthead/ReadMastheadFile.h"
#include "documents/masthead/ReadMastheadFipsMode.h"
#include "foundation/core/DescribeCurrentException.h"
#include "foundation/core/TextUtilities.h"
#include "foundation/encoders/Numerals.h"
#include "foundation/files/FileIOError.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/logging/LoggingScope.h"
#include "foundation/logging/OutputDebugStringLogWriter.h"
#include "foundation/logging/RotatingLogWriter.h"
#include "foundation/threads/ThreadLabel.h"
#include "platform/CNTService.h"
#include "platform/ConfigurationNumber.h"
#include "platform/ConfigurationString.h"
#include "platform/LogFileGuard.h"
#include "platform/OwnerOnlySecurity.h"
#include "platform/RegistryAccess.h"
#include "platform/SQLite.h"
#include "platform/TaskScheduler.h"
#include "service/ClientCertificateSet.h"
#include "service/ClientCredentials.h"
#include "service/CriticalLog.h"
#include "service/DirectoryPermissions.h"
#include "service/FipsWatch.h"
#include "service/InstallationPaths.h"
#include "service/NerioCommonState.h"
#include "service/NerioServiceVersion.h"
#include "service/RootServerRequests.h"
#include "win32/Debugger.h"
#include "win32/ErrorCodes.h"
#include "win32/FileApi.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

Event GlobalStopEvent;

namespace {

constexpr std::uint32_t defaultLogMaxSize = 5242880;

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

// <application>/"Logging"/"LogMaxSize" in bytes: a decimal number up to 4294967295, else
// 5242880.
std::uint32_t LogSizeLimit(const char* application) {
    const ConfigurationString size(2, application, "Logging", "LogMaxSize", "");
    return ParseDecimal32OrDefault(size.Value(), defaultLogMaxSize);
}

struct LogFormat {
    std::int32_t mode;
    std::uint32_t noLineEnd;
};

// The logs hold what the service and its application tell, for the service's account alone:
// every file a writer makes, also after a rotation, is made so, and so is a file of a log's own
// that it finds.
const win32::SECURITY_ATTRIBUTES* LogFileSecurity() {
    static const OwnerOnlySecurity security;
    return security.Attributes();
}

// What one of the service's two logs is: the application whose settings name it, the mark its
// files carry, how it writes, and whether it holds the service's own lines.
struct LogKind {
    const char* application;
    const char* mark;
    LogFormat format;
    bool serviceLines;
};
constexpr LogKind wrapperLogKind{
    "NerioService", "NerioService.log", {RotatingLogWriter::TimeStampedMode, 0}, true};
constexpr LogKind applicationLogKind{
    "Nerio", "Nerio.log", {RotatingLogWriter::MessageMode, 1}, false};

// A log path passed over is the operator's to mend, and its line would go where nobody looks for
// it (the default log): it is told in the event log too, and on the console of a console run.
void TellPassedOverLogPath(const std::string& line) {
    LogLiveServiceEvent(line, win32::EVENTLOG_WARNING_TYPE);
    PrintLiveServiceConsoleLine(line);
}

// The line of what a log writer tells of its file (RotatingLogWriter::SetNotice).
std::string NoticeLine(const LogFileNotice& notice) {
    if (notice.kind == LogFileNotice::Kind::BackupPassedOver)
        return "[Nerio] The name \"" + notice.file.ToString() +
               "\" holds what the service did not make as a backup of its log; the log's backups "
               "pass it over";
    if (notice.kind == LogFileNotice::Kind::RotationFailed)
        return "[Nerio] The log \"" + notice.file.ToString() +
               "\" is over its size limit and could not be rotated; it grows beyond the limit "
               "while the rotation fails: " +
               notice.failure;
    return "[Nerio] " + std::to_string(notice.lines) + (notice.lines == 1 ? " line" : " lines") +
           " of the log \"" + notice.file.ToString() + "\" could not be written and " +
           (notice.lines == 1 ? "is" : "are") + " lost: " + notice.failure;
}

std::unique_ptr<RotatingLogWriter> MakeWriter(const FileLocation& location, std::uint32_t sizeLimit,
                                              const LogKind& kind, LogFileClaim claim) {
    auto writer = std::make_unique<RotatingLogWriter>(location, sizeLimit, kind.format.mode,
                                                      kind.format.noLineEnd);
    writer->SetRules({LogFileSecurity(), kind.mark, claim});
    // The wrapper log tells of itself; the application's tells it there. Lines lost for good go
    // to the event log, and so does another account's entry at a backup's name, which the
    // log's own rotation would soon drop a line about, and a rotation that fails, which leaves
    // the log growing.
    writer->SetNotice([serviceLines = kind.serviceLines](const LogFileNotice& notice) {
        std::string line = NoticeLine(notice);
        if (notice.untold || notice.kind != LogFileNotice::Kind::LinesLost)
            LogLiveServiceEvent(line, win32::EVENTLOG_WARNING_TYPE);
        if (notice.untold)
            return std::string();
        if (serviceLines)
            return line;
        LogCritical(line);
        return std::string();
    });
    return writer;
}

// Why a writer by mark could not open its file (file error `code`): what LogFileRefusal sees
// there now, or, when that changed again meanwhile, what the code says.
std::string TakeOverRefusal(const FileLocation& file, const char* mark, std::uint32_t code) {
    std::string why = LogFileRefusal(file, mark);
    return why.empty() ? LogFileTakeOverRefusal(code) : why;
}

std::string FallbackLine(TextRange setting, const std::string& why, const FileLocation& fallback) {
    return "[Nerio] The log path \"" + std::string(setting.View()) + "\" " + why +
           (fallback.IsEmpty() ? "; there is no such log"
                               : "; the log is \"" + fallback.ToString() + "\"");
}

// A writer at `location` that has shown that it can append there, or nothing with `why` said.
// The location must be, or be able to become, the service's own file (LogFileGuard.h): a folder
// (a typo such as "/var/log", or "/" from a text cut at a NUL), a link, a file the service did not
// make as this log, or anything in the system's trees is left as it is.
std::unique_ptr<RotatingLogWriter> WriterIfUsable(const FileLocation& location,
                                                  std::uint32_t sizeLimit, const LogKind& kind,
                                                  std::string& why) {
    why = LogFileRefusal(location, kind.mark);
    if (!why.empty())
        return nullptr;
    try {
        auto writer = MakeWriter(location, sizeLimit, kind, LogFileClaim::ByMark);
        // Folders made on the way may have been links by then: the writer keeps to the folder it
        // resolved, so that is the one the rule must allow.
        why = LogFileRefusal(writer->ResolvedLocation(), kind.mark);
        if (!why.empty())
            return nullptr;
        try {
            writer->Open();
        } catch (const FileIOError& error) {
            const auto code = static_cast<std::uint32_t>(error.Code());
            if (code != win32::ERROR_FILE_EXISTS && code != win32::ERROR_NOT_SUPPORTED)
                throw;
            why = TakeOverRefusal(writer->ResolvedLocation(), kind.mark, code);
            return nullptr;
        }
        return writer;
    } catch (...) {
        why = "cannot be used as a file: " + std::string(DescribeCurrentException().View());
        return nullptr;
    }
}

// The log of `kind`: at the file its "LogPath" names when the writer can use it, else at the
// default location that `fallback` makes (with `note` telling why the setting was not used).
// Without a default (`fallback` gives the empty location) there is no log then. A log at its
// setting's file goes to the default too, with a line, once a batch finds there what the service
// did not make as this log.
template <typename Fallback>
std::unique_ptr<RotatingLogWriter> MakeLog(const LogKind& kind, Fallback fallback,
                                           std::string& note) {
    const ConfigurationString path(2, kind.application, "Logging", "LogPath", "");
    const std::uint32_t sizeLimit = LogSizeLimit(kind.application);
    std::string why;
    // The default is where the log goes when its setting's file cannot be taken, now or later; a
    // default that cannot be named fails the log only when it is needed now.
    FileLocation location;
    std::exception_ptr noDefault;
    try {
        location = fallback();
    } catch (...) {
        noDefault = std::current_exception();
    }
    if (!path.Value().IsEmpty()) {
        if (auto writer = WriterIfUsable(FileLocation(path.Value()), sizeLimit, kind, why)) {
            // The wrapper log writes its own line first in its default place; the application's
            // tells it there.
            writer->SetFallback(location, [setting = std::string(path.Value().View()), location,
                                           kind](const FileLocation& refused, std::uint32_t code) {
                std::string line = FallbackLine(
                    TextRange(setting), TakeOverRefusal(refused, kind.mark, code), location);
                TellPassedOverLogPath(line);
                if (kind.serviceLines)
                    return line;
                LogCritical(line);
                return std::string();
            });
            return writer;
        }
    }
    if (noDefault)
        std::rethrow_exception(noDefault);
    if (!why.empty()) {
        note = FallbackLine(path.Value(), why, location);
        TellPassedOverLogPath(note);
    }
    if (location.IsEmpty())
        return nullptr;
    auto writer = MakeWriter(location, sizeLimit, kind, LogFileClaim::ByPlace);
    try {
        writer->Open();
    } catch (...) {
        // The writer tries again with every batch, as it always does.
    }
    return writer;
}

// The service's own lines: "critical", and "debug" when "Verbose" is not 0. Its default lies in
// the install folder, so there is none when the service may not use that folder.
std::unique_ptr<RotatingLogWriter> MakeWrapperLog(const FileLocation& install, bool installUsable,
                                                  std::string& note) {
    auto writer = MakeLog(
        wrapperLogKind,
        [&] {
            return installUsable ? ChildFileLocation(install, "service-wrapper.log")
                                 : FileLocation();
        },
        note);
    if (!writer)
        return nullptr;
    const ConfigurationNumber verbose(2, "NerioService", "Logging", "Verbose", 0);
    writer->AddCategory("critical");
    if (verbose.Value() != 0)
        writer->AddCategory("debug");
    return writer;
}

// The application's output lines as it wrote them ("service-app").
std::unique_ptr<RotatingLogWriter> MakeApplicationLog(std::string& note) {
    auto writer = MakeLog(
        applicationLogKind,
        [] {
            return ChildFileLocation(ChildFileLocation(GetNerioRootDirectory(), "logs"),
                                     "service-app.log");
        },
        note);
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

void LogCryptoMode() {
    LogCritical(IsFipsModeEnabled() ? "OpenSSL Initialized (FIPS Mode)"
                                    : "OpenSSL Initialized (Non-FIPS Mode)");
    if (IsLogCategoryEnabled("critical"))
        LogStatement("critical") << "Using OpenSSL crypto library " << GetCryptoLibraryName()
                                 << " - " << GetCryptoLibraryVersion();
}

// Inside a handler: the failure that ends the service, at "critical" as it is, and in a console
// run on the console too. One that came before the service's log could be set up goes to the
// event log as well (`beforeTheLog`), since no log may have taken it.
void TellFailureThatEndsTheService(bool beforeTheLog = false) noexcept {
    try {
        const AutoUString<UTF8> text = DescribeCurrentException();
        LogCritical(text);
        const AutoUString<UTF8> line = ConcatenateText("The service stopped: ", text);
        if (beforeTheLog)
            LogLiveServiceEvent(line, win32::EVENTLOG_ERROR_TYPE);
        PrintLiveServiceConsoleLine(line);
    } catch (...) {
    }
}

// Runs the supervisor until the stop event has been handled. A failure to start it would leave
// the downloader, and so the service, running with nothing to supervise until someone stopped
// it: it is logged at once and stops the service. False after such a failure.
bool RunSupervisor(sqlite3* database, const ClientCertificateSet& certificates,
                   std::uint32_t restPort, const NerioCoreAppPeriods& periods) {
    try {
        const ClientCredentials credentials(certificates.certificate.get(),
                                            certificates.privateKey.get());
        NerioCoreApp supervisor(database, GetNerioRootDirectory(), certificates.caCertificate.get(),
                                credentials, restPort, GlobalStopEvent, periods);
        supervisor.Start();
        return true; // the supervisor's destructor returns once the stop has been handled
    } catch (...) {
        TellFailureThatEndsTheService();
        GlobalStopEvent.Set();
        return false;
    }
}

// The service's work from its start banner to the end of its teardown; false when a failure
// after the downloader's start was logged. Other failures throw, `applicationLogFailure` (the
// application log could not be set up) right after the banner.
bool RunService(const std::function<NerioServiceTimings()>& readTimings,
                std::exception_ptr applicationLogFailure) {
    if (IsLogCategoryEnabled("critical"))
        LogStatement("critical") << "Nerio service version " << NerioServiceVersion << " starting";
    if (applicationLogFailure)
        std::rethrow_exception(applicationLogFailure);
    const NerioServiceTimings timings = readTimings();
    AdjustDataDirectoryPermissions();

    // The masthead's FIPS flag chooses the crypto build before anything else reads the masthead.
    const FileLocation mastheadLocation = GetClientMastheadPath();
    const bool fips = ReadMastheadFipsMode(mastheadLocation);
    InitializeCrypto(fips);
    SetFipsModeSetting(fips);
    LogCryptoMode();

    TaskScheduler scheduler;
    scheduler.NewPeriodicTask("NerioAppEnv", "Masthead", "MastheadPollingIntervalMinutes")
        .SetUnit(MicrosecondsPerSecond)
        .SetDefaultPeriod(600 * MicrosecondsPerSecond)
        .Schedule(CheckMastheadFipsMode);
    scheduler.Start();

    const ClientCertificateSet certificates = ReadClientCertificateSet();

    SignedMasthead masthead;
    ReadMastheadFile(masthead, mastheadLocation, MastheadSignerKind::ActionSites);
    GetDigestPolicy().Set(masthead.DownloadHashAlgorithms(), masthead.SignatureHashAlgorithms());
    SetTLSCipherList(masthead.TLSCiphers());

    const RootServerAddress rootServer = ReadRootServerAddress(masthead.GatherURL());

    SQLite::ConnectionHolder database = OpenCommonStateDatabase(&GlobalStopEvent);
    bool supervised;
    {
        NerioSiteDownloader downloader(
            database.get(), rootServer.host, rootServer.filesPort, rootServer.restPort,
            certificates.certificate.get(), certificates.privateKey.get(),
            certificates.caCertificate.get(), GlobalStopEvent, timings.downloader);
        downloader.Start();
        supervised =
            RunSupervisor(database.get(), certificates, rootServer.restPort, timings.supervisor);
    }
    SQLite::Close(database.release());
    return supervised;
}

} // namespace

void RunNerioService() {
    RunNerioService(NerioServiceTimings{});
}

void RunNerioService(const NerioServiceTimings& timings) {
    RunNerioService([&] { return timings; });
}

void RunNerioService(const std::function<NerioServiceTimings()>& readTimings) {
    // Until the body has run through, the service manager is told of a failed start, also
    // when setting up the logs fails and the failure leaves the body.
    SetLiveServiceExitCode(NerioServiceSetupFailed);
    SetCurrentThreadName("Main Thread");
    const LoggingScope logging;
    // An install folder the service may not lock down (the file system's root, a system folder)
    // is never written to: not even the wrapper log's default goes there.
    const FileLocation install = GetInstallDirectory();
    std::string installRefusal;
    std::string wrapperLogNote;
    std::optional<RegisteredLogWriter> wrapperLog;
    try {
        installRefusal = InstallDirectoryRefusal(install);
        if (auto writer = MakeWrapperLog(install, installRefusal.empty(), wrapperLogNote))
            wrapperLog.emplace(std::move(writer));
    } catch (...) {
        // Without the log (its default place cannot be made, say, for a file on the way to the
        // install folder) the reason is told where the one who started the service looks.
        TellFailureThatEndsTheService(true);
        throw;
    }
    AddDebuggerWriters();
    LogUnreadableSettingsHeldBeforeTheLog();
    if (!wrapperLogNote.empty())
        LogCritical(wrapperLogNote);
    if (!installRefusal.empty()) {
        const std::string reason = "The service cannot use its install folder: " + installRefusal;
        const std::string line = "[Nerio] " + reason;
        LogCritical(line);
        LogLiveServiceEvent(line, win32::EVENTLOG_ERROR_TYPE);
        PrintLiveServiceConsoleLine(reason);
        return;
    }
    // The wrapper log exists now: a failure to set up the application log (its default lies in
    // an install folder that cannot be named) is the start's failure, told there after the banner.
    std::optional<RegisteredLogWriter> applicationLog;
    std::exception_ptr applicationLogFailure;
    std::string applicationLogNote;
    try {
        applicationLog.emplace(MakeApplicationLog(applicationLogNote));
    } catch (...) {
        applicationLogFailure = std::current_exception();
    }
    if (!applicationLogNote.empty())
        LogCritical(applicationLogNote);
    try {
        if (RunService(readTimings, applicationLogFailure))
            SetLiveServiceExitCode(0);
    } catch (...) {
        TellFailureThatEndsTheService();
    }
}

void OnServiceStop() {
    LogCritical("Nerio received stop request");
    GlobalStopEvent.Set();
}
