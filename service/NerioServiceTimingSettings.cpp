#include "service/NerioServiceTimingSettings.h"

#include "platform/ConfigurationNumber.h"

namespace {

// The agent's setting `module`/`variable` of "NerioService" in whole seconds, `period` without it.
Duration SecondsSetting(TextRange module, TextRange variable, Duration period) {
    const ConfigurationNumber seconds(2, "NerioService", module, variable,
                                      static_cast<std::uint32_t>(period / MicrosecondsPerSecond));
    return Duration(seconds.Value()) * MicrosecondsPerSecond;
}

} // namespace

NerioServiceTimings ReadNerioServiceTimings() {
    NerioServiceTimings timings;
    timings.supervisor.updateCheck =
        SecondsSetting("Supervisor", "UpdateCheckSeconds", timings.supervisor.updateCheck);
    if (const Duration inactivity = SecondsSetting("Gather", "InactivityTimeoutSeconds",
                                                   timings.downloader.inactivityTimeout);
        inactivity != 0)
        timings.downloader.inactivityTimeout = inactivity;
    return timings;
}

void RunNerioServiceWithTimingSettings() {
    RunNerioService(ReadNerioServiceTimings());
}
