// The service framework's service made of two plain functions: the run callback, which does the
// service's work and returns once it has stopped, and the stop callback, which asks it to. Both
// run under the crash-dump guard (platform/CrashDump.h), and whatever they throw goes no further.
#pragma once

#include "platform/CNTService.h"

class MyNTService : public CNTService {
public:
    using Callback = void (*)();

    // The callbacks are not null.
    MyNTService(const char16_t* serviceName, const char16_t* displayName, Callback run,
                Callback stop);

    // Reports RUNNING, then calls the run callback.
    void Run(int argc, const char16_t* const* argv) override;
    // Reports STOP_PENDING, then calls the stop callback.
    void Stop() override;

private:
    Callback run_;
    Callback stop_;
};
