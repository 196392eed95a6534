#include "platform/PeriodicTask.h"

#include "foundation/core/Transcoding.h"
#include "platform/ConfigurationKey.h"

#include <limits>

void PeriodicTask::ComputeNextDue(Duration now) {
    // A task without a unit runs again at once rather than dividing by zero.
    auto count = static_cast<std::uint32_t>(unit > 0 ? defaultPeriod / unit : 0);
    // A setting of 0 would run the task back to back, spinning on the worker: it keeps the
    // default period.
    std::uint32_t setting = 0;
    if (ReadConfigurationNumber(2, AnsiToU8(TextRange(application)), AnsiToU8(TextRange(module)),
                                AnsiToU8(TextRange(variable)), setting) &&
        setting != 0)
        count = setting;
    // A period beyond the clock's range (a large unit times a large setting) is never due,
    // rather than wrapping into the past and running the task without pause.
    std::uint64_t period = 0;
    if (__builtin_mul_overflow(std::uint64_t{count}, static_cast<std::uint64_t>(unit), &period) ||
        period > static_cast<std::uint64_t>(std::numeric_limits<Duration>::max()) ||
        __builtin_add_overflow(static_cast<Duration>(period), now, &nextDue))
        nextDue = std::numeric_limits<Duration>::max();
}
