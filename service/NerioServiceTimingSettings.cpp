#include "service/NerioServiceTimingSettings.h"

#include "platform/ConfigurationNumber.h"

namespace {

// The agent's setting `module`/`variable` of "NerioService" in whole seconds, `period` without it.
// 0 keeps `period` too: no wait of the service may be none (a check would spin) or endless.
Duration SecondsSetting(TextRange module, TextRange variable, Duration period) {
    const ConfigurationNumber seconds(2, "NerioService", module, variable, 0);
    return seconds.Value() == 0 ? period : Duration(seconds.Value()) * MicrosecondsPerSecond;
}

} // namespace

NerioServiceTimings ReadNerioServiceTimings() {
    NerioServiceTimings timings;
    timings.supervisor.updateCheck =
        SecondsSetting("Supervisor", "UpdateCheckSeconds", timings.supervisor.updateCheck);
    timings.downloader.inactivityTimeout =
        SecondsSetting("Gather", "InactivityTimeoutSeconds", timings.downloader.inactivityTimeout);
    return timings;
}

void RunNerioServiceWithTimingSettings() {
    RunNerioService(ReadNerioServiceTimings);
}
