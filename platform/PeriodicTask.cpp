#include "platform/PeriodicTask.h"

#include "foundation/Transcoding.h"
#include "platform/ConfigurationKey.h"

void PeriodicTask::ComputeNextDue(Duration now) {
    // A task without a unit runs again at once rather than dividing by zero.
    auto count = static_cast<std::uint32_t>(unit > 0 ? defaultPeriod / unit : 0);
    ReadConfigurationNumber(2, AnsiToU8(TextRange(application)), AnsiToU8(TextRange(module)),
                            AnsiToU8(TextRange(variable)), count);
    nextDue = static_cast<Duration>(std::uint64_t{count} * static_cast<std::uint64_t>(unit)) + now;
}
