// The service itself: the run callback that the service framework calls on the service thread
// (platform/MyNTService.h), the stop callback it calls on the thread that receives the stop, and
// the process-wide stop event between them.
#pragma once

#include "foundation/threads/Event.h"
#include "service/NerioCoreApp.h"
#include "service/NerioSiteDownloader.h"

#include <cstdint>
#include <functional>

// Manual reset, not set until the stop callback sets it; never reset. The downloader and the
// supervisor wait on it.
extern Event GlobalStopEvent;

// The service-specific exit code the service reports when its set-up failed.
inline constexpr std::uint32_t NerioServiceSetupFailed = 1;

// Sets up logging, permissions, cryptography, the FIPS watch, the client certificates, the
// masthead's settings and the database, runs the site downloader and the application
// supervisor until GlobalStopEvent is set, and tears everything down in reverse order. A set-up
// failure is logged at "critical", stops the service and is reported with
// NerioServiceSetupFailed.
void RunNerioService();

// The waits of the downloader and the supervisor; the service runs with the defaults, its tests
// shorten them.
struct NerioServiceTimings {
    SiteDownloaderTimings downloader;
    NerioCoreAppPeriods supervisor;
};
void RunNerioService(const NerioServiceTimings& timings);
// With the timings that `readTimings` gives, asked once the logs are set up, so that what it
// reports of the settings it reads reaches the wrapper log.
void RunNerioService(const std::function<NerioServiceTimings()>& readTimings);
// Logs the stop request and sets GlobalStopEvent.
void OnServiceStop();
