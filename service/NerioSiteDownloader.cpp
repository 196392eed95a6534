#include "service/NerioSiteDownloader.h"

#include "crypto/digests/DigestPolicy.h"
#include "crypto/digests/OpenSSLHashReceiver.h"
#include "documents/json/ParseJSON.h"
#include "foundation/core/DescribeCurrentException.h"
#include "foundation/files/DirectoryLoop.h"
#include "foundation/files/FileDataSink.h"
#include "foundation/files/FileIOError.h"
#include "foundation/files/FileItem.h"
#include "foundation/files/FileWritingPath.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/streams/DataTee.h"
#include "foundation/streams/StopRequest.h"
#include "http/HTTP200ResponseReceiver.h"
#include "http/HTTPRequests.h"
#include "platform/ConfigurationNumber.h"
#include "service/InstallationPaths.h"
#include "service/NerioCommonState.h"
#include "service/SiteInfoReading.h"
#include "win32/ErrorCodes.h"
#include "win32/NativePath.h"
#include "win32/ProcessHeap.h"

#include <algorithm>

namespace {

constexpr char kCritical[] = "critical";
constexpr char kDebug[] = "debug";
constexpr std::uint32_t kDefaultGatherIntervalMinutes = 15;
constexpr Duration kMicrosecondsPerMinute = 60 * MicrosecondsPerSecond;

AutoUString<UTF8> Joined(TextRange first, TextRange second) {
    AutoUString<UTF8> text(first);
    text.Append(second);
    return text;
}

FileDownloadError IncorrectSize(TextRange url) {
    return FileDownloadError(Joined("Incorrect size on local storage for ", url));
}

// One name of a folder: a text that is not exactly one valid file name is refused, an empty or
// over-long one too (it would name the folder itself).
FileLocation ChildNamed(const FileLocation& folder, const std::string& name) {
    const FileName fileName(name);
    if (fileName.IsEmpty())
        throw IllegalFileName(name);
    return ChildFileLocation(folder, fileName.Text());
}

// How a staged folder took the site folder's place, and so how to give the place back.
enum class Placement {
    Moved,     // nothing was there
    Exchanged, // what was there is under the staged folder's name now
    Replaced,  // what was there is gone
};

// Puts the complete folder `staged` in the place of `target`.
Placement PutInPlace(const FileLocation& staged, const FileLocation& target) {
    if (!target.Exists()) {
        staged.MoveToDurably(target);
        return Placement::Moved;
    }
    try {
        staged.ExchangeWith(target);
        return Placement::Exchanged;
    } catch (const FileMoveError& error) {
        if (error.Code() != static_cast<std::int32_t>(win32::ERROR_NOT_SUPPORTED))
            throw;
    }
    // The file system cannot exchange names: the old folder goes first, which leaves the name
    // missing until the move; a crash between the two leaves the record's version to be
    // downloaded again.
    target.RemoveWithContents();
    staged.MoveToDurably(target);
    return Placement::Replaced;
}

// Undoes PutInPlace: the site goes back under the staged folder's name, and what was in its
// place comes back. A version replaced is gone: the site then stays, and the next pass, finding
// it newer than the record, downloads and records it again. Each step is one change of names,
// so a crash leaves either the state before the step or the one after it.
void TakeOutOfPlace(const FileLocation& staged, const FileLocation& target, Placement placement) {
    if (placement == Placement::Exchanged)
        staged.ExchangeWith(target);
    else if (placement == Placement::Moved)
        target.MoveToDurably(staged);
}

// Removes what the staging folder holds, now if it can: the supervisor may still be reading a
// version replaced. What stays is removed by the next pass, which begins by clearing it.
void ClearStaging(const FileLocation& staging) noexcept {
    try {
        staging.RemoveWithContents();
    } catch (...) {
        // The next pass tries again; a download needs it gone and reports what keeps it.
    }
}

// Removes the mirror's folder `name` through the staging name, so that what cannot go now (the
// supervisor may still be reading it) is found by the next pass.
void DiscardThroughStaging(const FileLocation& mirror, const std::string& name,
                           const FileLocation& staging) noexcept {
    try {
        const FileName folderName(name);
        if (!folderName.IsEmpty() && !staging.Exists())
            ChildFileLocation(mirror, folderName.Text()).MoveTo(staging);
    } catch (...) {
        // Left in the mirror, whose next clearing removes it.
    }
    ClearStaging(staging);
}

// Passes a download on until it grows beyond the size its manifest gives, and then ends it:
// a file server is not authenticated, and must not fill the disk.
class SizeBound : public DataReceiver {
public:
    SizeBound(DataReceiver& next, std::uint32_t size, TextRange url) noexcept
        : next_(next), size_(size), url_(url) {}

    void Start() override {
        received_ = 0;
        next_.Start();
    }
    void Receive(TextRange bytes) override {
        received_ += bytes.Length();
        if (received_ > size_)
            throw IncorrectSize(url_);
        next_.Receive(bytes);
    }
    void End() override { next_.End(); }

private:
    DataReceiver& next_;
    std::uint64_t size_;
    TextRange url_;
    std::uint64_t received_ = 0;
};

} // namespace

NerioSiteDownloader::NerioSiteDownloader(sqlite3* database, TextRange host,
                                         std::uint32_t downloadPort, std::uint32_t restPort,
                                         const X509* clientCertificate, const EVP_PKEY* privateKey,
                                         const X509* caCertificate, Event& stopEvent,
                                         const SiteDownloaderTimings& timings)
    : database_(database), host_(host), downloadPort_(downloadPort), restPort_(restPort),
      clientCertificate_(DuplicateX509(clientCertificate)),
      privateKey_(DuplicatePrivateKey(privateKey)), caCertificate_(DuplicateX509(caCertificate)),
      timings_(timings), stopEvent_(stopEvent), stopInterruptor_(stopEvent),
      rootServer_(host_, restPort_, clientCertificate_.get(), privateKey_.get(),
                  caCertificate_.get(), stopInterruptor_, timings.inactivityTimeout) {}

NerioSiteDownloader::~NerioSiteDownloader() {
    threads_.JoinAll();
}

void NerioSiteDownloader::Start() {
    if (IsLogCategoryEnabled(kDebug))
        LogStatement(kDebug) << "[Nerio] Starting site downloader";
    threads_.CreateThread([this] { Run(); });
}

void NerioSiteDownloader::Run() noexcept {
    Duration wait = 0;
    do {
        RunPass();
        try {
            wait = NextWait();
        } catch (...) {
            // Only memory can run out here; the default interval will do.
            wait = kDefaultGatherIntervalMinutes * kMicrosecondsPerMinute;
        }
    } while (!stopEvent_.Wait(wait));
}

void NerioSiteDownloader::RunPass() {
    queue_.clear();
    try {
        // What an earlier pass could not remove yet, or a killed one left behind.
        ClearStaging(ChildFileLocation(GetMirrorDirectory(), MirrorStagingFolderName));
    } catch (...) {
        // No install folder to name the mirror by: the steps below report that.
    }
    try {
        RetrieveSitesInfo();
        RetrieveSiteData();
        ClearMirror();
        DownloadSiteFiles();
    } catch (const StopRequest&) {
        // The service stops: a request of the pass saw it, and the pass ends with it, no error.
        try {
            if (IsLogCategoryEnabled(kDebug))
                LogStatement(kDebug) << "[Nerio] NerioSiteDownloader pass ended by the stop";
        } catch (...) {
        }
    } catch (...) {
        try {
            if (IsLogCategoryEnabled(kCritical))
                LogStatement(kCritical)
                    << "[Nerio] NerioSiteDownloader error: " << DescribeCurrentException();
        } catch (...) {
            // Nothing is left to tell it with.
        }
    }
    // The service idles until the next pass: the manifests and what the requests, the digests
    // and the downloads freed go back to the system.
    queue_ = {};
    win32::HeapCompact(win32::GetProcessHeap(), 0);
}

Duration NerioSiteDownloader::NextWait() const {
    if (initialGatherPending_)
        return timings_.initialGatherWait;
    const ConfigurationNumber minutes(2, "NerioService", "Gather", "IntervalMinutes",
                                      kDefaultGatherIntervalMinutes);
    return static_cast<Duration>(minutes.Value()) * kMicrosecondsPerMinute;
}

void NerioSiteDownloader::RetrieveSitesInfo() {
    const std::optional<AutoUString<UTF8>> body = rootServer_.RetrieveSitesInfo();
    if (!body)
        return;
    const SharingPtr<JSONValue> list = ParseJSONText(*body);
    const auto* sites = dynamic_cast<const JSONArray*>(list.get());
    if (sites == nullptr)
        return;
    const bool localConfig = rootServer_.IsUsingLocalConfig();
    if (IsLogCategoryEnabled(kDebug))
        LogStatement(kDebug) << "[Nerio] Site mastheads are" << (localConfig ? "" : " not")
                             << " sourced from custom configuration in Root Server";
    for (const SharingPtr<JSONValue>& entry : sites->GetValues()) {
        SiteInfo site = ReadSiteInfo(entry);
        // The server chooses the name: written as a name in a message, it forges no line.
        if (IsLogCategoryEnabled(kDebug))
            LogStatement(kDebug) << "[Nerio] Checking if " << win32::NameForMessage(site.name)
                                 << " v" << site.version << " is an updated Nerio Common site";
        if (!IsUpdatedNerioCommonSite(site))
            continue;
        if (IsLogCategoryEnabled(kCritical))
            LogStatement(kCritical)
                << "[Nerio] Found updated Nerio Common site " << win32::NameForMessage(site.name)
                << " v" << site.version << " available for download";
        queue_.push_back(std::move(site));
    }
    if (queue_.empty() && IsLogCategoryEnabled(kDebug))
        LogStatement(kDebug) << "[Nerio] No updates found for the Nerio Common site";
}

bool NerioSiteDownloader::IsUpdatedNerioCommonSite(const SiteInfo& site) {
    if (site.name.find(NerioCommonSiteName) == std::string::npos)
        return false;
    if (site.version == 0) {
        initialGatherPending_ = true;
        SubmitInitialGather(site.id);
        return false;
    }
    initialGatherPending_ = false;
    const std::optional<CommonStateRecord> recorded = ReadCommonState(database_);
    return !recorded || recorded->name != site.name || recorded->version < site.version;
}

void NerioSiteDownloader::SubmitInitialGather(std::uint32_t id) {
    rootServer_.SubmitInitialGather(id);
}

void NerioSiteDownloader::RetrieveSiteData() {
    for (SiteInfo& site : queue_)
        if (!rootServer_.RetrieveSiteData(site))
            break;
    // A failed request added no file, and the sites after it were not asked for.
    std::erase_if(queue_, [](const SiteInfo& site) { return site.files.empty(); });
}

void NerioSiteDownloader::ClearMirror() {
    if (queue_.empty())
        return;
    const std::optional<CommonStateRecord> recorded = ReadCommonState(database_);
    const FileLocation mirror = GetMirrorDirectory();
    if (!recorded || !mirror.Exists())
        return;
    // Everything but the recorded site's folder, which the supervisor may still deploy from
    // until a newer site has taken its place.
    for (DirectoryLoop loop(mirror, "*.*"); loop.HasEntry(); loop.Next())
        if (loop.Location().NameText().View() != recorded->name)
            loop.Location().RemoveWithContents();
}

void NerioSiteDownloader::DownloadSiteFiles() {
    if (queue_.empty())
        return;
    GetMirrorDirectory().CreateDirectories();
    const AutoUString<UTF8> baseURL = DownloadBaseURL(host_, downloadPort_);
    for (const SiteInfo& site : queue_)
        DownloadSite(site, baseURL);
}

void NerioSiteDownloader::DownloadSite(const SiteInfo& site, TextRange baseURL) {
    const FileLocation mirror = GetMirrorDirectory();
    const FileLocation siteFolder = ChildNamed(mirror, site.name);
    const FileLocation staging = ChildFileLocation(mirror, MirrorStagingFolderName);
    staging.RemoveWithContents();
    staging.CreateDirectory();
    Placement placement = Placement::Moved;
    try {
        for (const SiteFile& file : site.files)
            DownloadFile(file, baseURL, staging);
        placement = PutInPlace(staging, siteFolder);
    } catch (...) {
        // The download's own failure is the one to report.
        ClearStaging(staging);
        throw;
    }
    const std::optional<CommonStateRecord> previous = ReadCommonState(database_);
    try {
        WriteCommonState(database_, site);
    } catch (...) {
        // The record still names the version before (the write is one transaction), and a start
        // deploys the record's folder: that folder must hold the version before again.
        try {
            TakeOutOfPlace(staging, siteFolder, placement);
        } catch (...) {
            // As a crash before the step would leave it: the next pass downloads the site again.
        }
        ClearStaging(staging);
        throw;
    }
    // No longer anybody's: the version replaced, now under the staging name, and the folder of
    // a site recorded before under another name.
    ClearStaging(staging);
    if (previous && previous->name != site.name)
        DiscardThroughStaging(mirror, previous->name, staging);
}

void NerioSiteDownloader::DownloadFile(const SiteFile& file, TextRange baseURL,
                                       const FileLocation& folder) {
    const AutoUString<UTF8> url = Joined(baseURL, file.url);
    if (IsLogCategoryEnabled(kDebug))
        LogStatement(kDebug) << "Downloading " << url;
    const FileLocation target = ChildNamed(folder, file.name);
    const std::optional<OpenSSLHashValue> expected = FindPreferredHashValue(
        GetDigestPolicy().DownloadDigests(), GetManifestDigests(file.hashes));
    if (!expected)
        throw OpenSSLNoAlgorithm();
    OpenSSLHashReceiver digest(nullptr);
    digest.SetAlgorithm(expected->Algorithm());
    {
        WindowsPlatform::FileWritingPath output(target);
        FileDataSink sink;
        sink.SetTarget(output, 0);
        DataTee<2> tee({&sink, &digest});
        SizeBound bound(tee, file.size, url);
        HTTP200ResponseReceiver receiver(bound);
        HTTPGet(url, receiver,
                DownloadRequestSettings(stopInterruptor_, timings_.inactivityTimeout));
    }
    if (!(digest.Value() == *expected))
        throw FileDownloadError(
            Joined(Joined(expected->AlgorithmName(), " hash validation failure of "), url));
    if (IsLogCategoryEnabled(kDebug))
        LogStatement(kDebug) << "Download of " << url << " verified with "
                             << expected->AlgorithmName() << " hash.";
    if (FileItem(target).Size() != file.size)
        throw IncorrectSize(url);
}
