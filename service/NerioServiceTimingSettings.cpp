#include "service/NerioServiceTimingSettings.h"

#include "platform/ConfigurationNumber.h"

NerioServiceTimings ReadNerioServiceTimings() {
    NerioServiceTimings timings;
    Duration& updateCheck = timings.supervisor.updateCheck;
    const ConfigurationNumber seconds(
        2, "NerioService", "Supervisor", "UpdateCheckSeconds",
        static_cast<std::uint32_t>(updateCheck / MicrosecondsPerSecond));
    updateCheck = Duration(seconds.Value()) * MicrosecondsPerSecond;
    return timings;
}

void RunNerioServiceWithTimingSettings() {
    RunNerioService(ReadNerioServiceTimings());
}
