#include "service/NerioCoreApp.h"

#include "crypto/digests/DigestRegistry.h"
#include "crypto/digests/HashFile.h"
#include "foundation/archive/ExtractArchive.h"
#include "foundation/files/FileErrorTables.h"
#include "foundation/files/FileName.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/streams/StopRequest.h"
#include "service/CriticalLog.h"
#include "service/GuardedCallback.h"
#include "service/InstallationPaths.h"
#include "service/NerioCommonState.h"
#include "service/ServiceAppEnvironment.h"
#include "win32/FileApi.h"
#include "win32/NativePath.h"
#include "win32/ProcessHeap.h"

namespace {

// Gives what the digests, the copy and the unpacking of a redeployment freed back to the system
// when it ends, however it ends: the service idles until the next change of site.
class HeapCompactionAtEnd {
public:
    HeapCompactionAtEnd() = default;
    ~HeapCompactionAtEnd() { win32::HeapCompact(win32::GetProcessHeap(), 0); }
    HeapCompactionAtEnd(const HeapCompactionAtEnd&) = delete;
    HeapCompactionAtEnd& operator=(const HeapCompactionAtEnd&) = delete;
};

} // namespace

NerioCoreApp::NerioCoreApp(sqlite3* database, const FileLocation& root, const X509* caCertificate,
                           const ClientCredentials& credentials, std::uint32_t restPort,
                           Event& stopEvent, NerioCoreAppPeriods periods)
    : database_(database), root_(root),
      applicationDirectory_(ChildFileLocation(root, "service-app")),
      nodeExecutable_(ChildFileLocation(root, "node.exe")),
      caCertificate_(DuplicateX509(caCertificate)), credentials_(credentials), restPort_(restPort),
      stopEvent_(stopEvent), stopInterruptor_(stopEvent), periods_(periods), loop_(UV::NewLoop()),
      updateTimer_(UV::NewTimer(loop_.get(), this)),
      stopHandle_(UV::NewAsync(loop_.get(), OnStopEventCallback, this)) {}

NerioCoreApp::~NerioCoreApp() {
    try {
        threads_.JoinAll();
    } catch (...) {
        // A failed release inside a destructor is swallowed.
    }
    // The members go in reverse order: the child, the handles, then the loop, which runs the
    // close callbacks that are still due.
}

void NerioCoreApp::Start() {
    if (IsLogCategoryEnabled("debug"))
        LogStatement("debug") << "[Nerio] Starting core app";
    threads_.CreateThread([this] { RunLoop(); });
    try {
        threads_.CreateThread([this] { WaitForStop(); });
    } catch (...) {
        // Without its watcher the loop would never end and the destructor never return.
        UV::AsyncSend(stopHandle_.get());
        throw;
    }
}

void NerioCoreApp::RunLoop() noexcept {
    try {
        CheckForUpdate();
    } catch (...) {
        LogCriticalException("[Nerio] CheckForUpdate warning: ");
    }
    uv_run(loop_.get(), UV_RUN_DEFAULT);
}

void NerioCoreApp::WaitForStop() noexcept {
    // The stop handle is only closed once this send has been handled.
    uv_async_t* stopHandle = stopHandle_.get();
    try {
        stopEvent_.Wait(InfiniteDuration);
        UV::AsyncSend(stopHandle);
    } catch (...) {
        LogCriticalException("[Nerio] WaitForStop warning: ");
    }
}

void NerioCoreApp::CheckForUpdate() {
    if (IsLogCategoryEnabled("debug"))
        LogStatement("debug") << "[Nerio] Checking for Nerio Common site state updates";
    try {
        UpdateServiceApp();
    } catch (const StopRequest&) {
        // A request of the start saw the stop: no failure, and no further check.
        if (IsLogCategoryEnabled("debug"))
            LogStatement("debug") << "[Nerio] Service application update ended by the stop";
        return;
    } catch (...) {
        LogCriticalException("[Nerio] Failed to update service application: ");
    }
    // Counted from the end of this check, not at a fixed rate.
    UV::StartTimer(updateTimer_.get(), CheckForUpdateCallback, periods_.updateCheck);
}

void NerioCoreApp::UpdateServiceApp() {
    const std::optional<CommonStateRecord> row = ReadCommonState(database_);
    if (!row)
        return; // nothing downloaded yet: no child before the first site
    if (!(deployedVersion_ < row->version || deployedSiteName_ != row->name))
        return;

    const HeapCompactionAtEnd compaction;
    const FileLocation siteDirectory =
        ChildFileLocation(GetMirrorDirectory(), FileName(row->name).Text());
    const OpenSSLHashValue executableDigest =
        HashFile(ChildFileLocation(siteDirectory, MirroredNodeFileName), GetSHA256Digest());
    const OpenSSLHashValue archiveDigest =
        HashFile(ChildFileLocation(siteDirectory, MirroredArchiveFileName), GetSHA256Digest());
    deployedSiteName_ = row->name;

    const bool unchanged =
        deployedExecutableDigest_ == executableDigest && deployedArchiveDigest_ == archiveDigest;
    if (!unchanged) {
        StopServiceApp();
        applicationDirectory_.CreateDirectories();
        applicationDirectory_.EmptyDirectoryIfExists();
        InstallNodeFromMirror();
        UnpackServiceAppFromMirror();
        StartServiceApp();
    }
    // Also without a redeployment: a new version with the same files needs no restart.
    deployedVersion_ = row->version;
    deployedExecutableDigest_ = executableDigest;
    deployedArchiveDigest_ = archiveDigest;
}

FileLocation NerioCoreApp::DeployedSiteFile(TextRange name) const {
    return ChildFileLocation(
        ChildFileLocation(GetMirrorDirectory(), FileName(deployedSiteName_).Text()), name);
}

void NerioCoreApp::InstallNodeFromMirror() {
    DeployedSiteFile(MirroredNodeFileName).CopyTo(nodeExecutable_);
    // Windows runs any ".exe"; here the runtime needs its execute bit, whatever the mirror's.
    if (!win32::SetFileExecutable(nodeExecutable_.ToString().c_str()))
        ThrowLastFileError(FileErrorTable::Changing, nodeExecutable_.Text());
}

void NerioCoreApp::UnpackServiceAppFromMirror() {
    ExtractArchiveFile(DeployedSiteFile(MirroredArchiveFileName), applicationDirectory_);
}

void NerioCoreApp::StartServiceApp() {
    const std::string executablePath = win32::NativePath(nodeExecutable_.Text().View());
    ChildEnvironment environment = BuildServiceAppEnvironment(
        root_, caCertificate_.get(), credentials_, restPort_, stopInterruptor_);
    GetEtlDirectory(environment, root_).CreateDirectory();
    std::vector<std::string> variables = environment.ToList();
    LogCritical("[Nerio] Starting Nerio service app");
    child_ = std::make_shared<NerioProcess>(
        loop_.get(), nodeExecutable_, std::vector<std::string>{executablePath, "."},
        applicationDirectory_, std::move(variables), periods_.respawnDelay, periods_.exitWait);
}

void NerioCoreApp::StopServiceApp() {
    LogCritical("[Nerio] Stopping Nerio service app");
    child_.reset();
}

void NerioCoreApp::OnStopEvent() {
    StopServiceApp();
    updateTimer_.reset();
    stopHandle_.reset();
}

void NerioCoreApp::CheckForUpdateCallback(uv_timer_t* timer) {
    RunGuardedCallback<NerioCoreApp>(timer, "[Nerio] CheckForUpdate warning: ",
                                     [](NerioCoreApp& self) { self.CheckForUpdate(); });
}

void NerioCoreApp::OnStopEventCallback(uv_async_t* async) {
    RunGuardedCallback<NerioCoreApp>(
        async, " [Nerio] OnStopEvent warning: ", [](NerioCoreApp& self) { self.OnStopEvent(); });
}
