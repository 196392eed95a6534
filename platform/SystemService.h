// The service as the program's entry point describes it: its names and its two callbacks
// (platform/MyNTService.h), run by the switches of the command line (platform/CNTService.h).
#pragma once

#include "platform/CNTService.h"
#include "platform/MyNTService.h"

#include <chrono>
#include <string>

class SystemService {
public:
    // The names are UTF-8. The poll interval is how often the start and stop switches look at
    // the service's status.
    SystemService(
        std::string serviceName, std::string displayName, MyNTService::Callback run,
        MyNTService::Callback stop,
        std::chrono::milliseconds statusPollInterval = CNTService::DefaultStatusPollInterval);
    virtual ~SystemService() = default;

    // The chosen action's result as the exit code: 1 for success, 0 for failure.
    int Run(int argc, const char16_t* const* argv);

private:
    std::string serviceName_;
    std::string displayName_;
    MyNTService::Callback run_;
    MyNTService::Callback stop_;
    std::chrono::milliseconds statusPollInterval_;
};

// Stops the installed service and, once it has stopped, starts it again, with the console
// messages of the stop and start switches; true when both worked.
bool RestartSystemService(const char16_t* serviceName);
