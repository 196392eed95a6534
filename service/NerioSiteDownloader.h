// NerioSiteDownloader keeps the mirror of the root server's "Nerio Common" site: on a thread of
// its own it runs a pass, then waits. A pass asks for the site list, picks the "Nerio Common"
// site when it is newer than the version the common-state database records (or asks the root
// server for a first gather when the site has version 0), fetches its manifest, downloads every
// file and checks its digest and size, and only then records the site. Also FileDownloadError.
//
// A site is downloaded into a staging folder beside its folder MIRROR\(site name), and only a
// complete, verified download takes that folder's place, in one exchange of names; the record
// follows. So at any moment, a crash included, the site's folder holds a complete site: the one
// recorded, or the newer one about to be. A record that cannot be written puts the version
// before back. The version replaced, left under the staging name, goes once the record is
// written, or at the start of the next pass while the supervisor still reads it.
#pragma once

#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"
#include "foundation/core/AutoUString.h"
#include "foundation/core/ExceptionPL.h"
#include "foundation/threads/Event.h"
#include "foundation/threads/ThreadGroup.h"
#include "foundation/time/Duration.h"
#include "service/RootServerRequests.h"
#include "service/SiteInfo.h"
#include "service/StopEventInterruptor.h"

#include <cstdint>
#include <sqlite3.h>
#include <vector>

// A downloaded file that does not match its manifest; the message is the whole text.
class FileDownloadError : public ExceptionPL {
public:
    explicit FileDownloadError(TextRange message) : ExceptionPL(message) {}
};

// The site's files are downloaded into this folder of the mirror first. A site's own folder is
// never named so: only sites whose name contains "Nerio Common" are downloaded.
inline constexpr char MirrorStagingFolderName[] = ".staging";
// The substring that makes a site of the list the one to mirror (bytes, case-sensitive).
inline constexpr char NerioCommonSiteName[] = "Nerio Common";

// The fixed waits and time-outs of the downloader; the defaults are the service's.
struct SiteDownloaderTimings {
    // Between passes while the root server has been asked for a site's first gather.
    Duration initialGatherWait = 60 * MicrosecondsPerSecond;
    // Of every request, REST and download alike.
    Duration inactivityTimeout = RootServerInactivityTimeout;
};

class NerioSiteDownloader {
public:
    // Copies the host and the credentials; starts nothing. The database connection and the stop
    // event are borrowed and must outlive the downloader.
    NerioSiteDownloader(sqlite3* database, TextRange host, std::uint32_t downloadPort,
                        std::uint32_t restPort, const X509* clientCertificate,
                        const EVP_PKEY* privateKey, const X509* caCertificate, Event& stopEvent,
                        const SiteDownloaderTimings& timings = {});
    // Joins the thread, which ends once the stop event is set and the pass in flight is done: a
    // request of the pass ends at its next step once the stop event is set, and the pass with it.
    ~NerioSiteDownloader();
    NerioSiteDownloader(const NerioSiteDownloader&) = delete;
    NerioSiteDownloader& operator=(const NerioSiteDownloader&) = delete;

    // Starts the thread that runs passes until the stop event is set.
    void Start();

    // One pass: the staging folder cleared of what an earlier pass left, then the steps below in
    // order. Whatever fails ends the pass and is logged. The pass ends by giving back the memory
    // it freed (win32::HeapCompact).
    void RunPass();
    // The wait after a pass: a minute while a first gather is pending, otherwise the setting
    // "NerioService"/"Gather"/"IntervalMinutes" (default 15; 0: none), read anew.
    Duration NextWait() const;

    // The steps of a pass.
    void RetrieveSitesInfo();
    void RetrieveSiteData();
    void ClearMirror();
    void DownloadSiteFiles();
    bool IsUpdatedNerioCommonSite(const SiteInfo& site);
    void SubmitInitialGather(std::uint32_t id);

    // The sites the pass goes on to download; empty again once the pass has ended.
    const std::vector<SiteInfo>& Queue() const noexcept { return queue_; }
    bool IsInitialGatherPending() const noexcept { return initialGatherPending_; }

private:
    void Run() noexcept;
    void DownloadSite(const SiteInfo& site, TextRange baseURL);
    void DownloadFile(const SiteFile& file, TextRange baseURL, const FileLocation& folder);

    sqlite3* database_;
    AutoUString<UTF8> host_;
    std::uint32_t downloadPort_;
    std::uint32_t restPort_;
    AutoX509 clientCertificate_;
    AutoPrivateKey privateKey_;
    AutoX509 caCertificate_;
    SiteDownloaderTimings timings_;
    Event& stopEvent_;
    // Every request of a pass consults it, so that a stop never waits for a server that sends
    // slowly or not at all.
    StopEventInterruptor stopInterruptor_;
    RootServerRequests rootServer_;
    std::vector<SiteInfo> queue_;
    bool initialGatherPending_ = false;
    ThreadGroup threads_; // last: joined before anything the thread uses goes
};
