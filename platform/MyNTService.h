// The service framework's service made of two plain functions: the run callback, which does the
// service's work and returns once it has stopped, and the stop callback, which asks it to. Both
// run under the crash-dump guard (platform/CrashDump.h), and whatever they throw goes no further.
// A stop callback that throws may not have asked the run to stop: its failure is reported (a
// "critical" log line while the log manager runs, an error event) and, unless the run ends within
// a grace period, the process ends, and with it the children it supervises and what they started
// in their groups, rather than go on running as a service that has been told to stop.
#pragma once

#include "platform/CNTService.h"

#include <chrono>
#include <memory>

class MyNTService : public CNTService {
public:
    using Callback = void (*)();

    // How long a run may take to end after a stop callback that threw.
    static constexpr std::chrono::seconds FailedStopGrace{3};

    // The callbacks are not null.
    MyNTService(const char16_t* serviceName, const char16_t* displayName, Callback run,
                Callback stop);

    // Reports RUNNING, then calls the run callback.
    void Run(int argc, const char16_t* const* argv) override;
    // Reports STOP_PENDING, then calls the stop callback.
    void Stop() override;

private:
    struct RunEnd;

    // After a stop callback that threw: a watcher of its own ends the process unless the run
    // ends within the grace (a run that has not begun yet would never end). The control handler
    // answers meanwhile, as the service manager expects it to at once.
    void EndAfterFailedStop();

    Callback run_;
    Callback stop_;
    // Shared with the watcher, which may outlive this object.
    std::shared_ptr<RunEnd> runEnd_;
};
