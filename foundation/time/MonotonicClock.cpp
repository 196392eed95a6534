#include "foundation/time/MonotonicClock.h"

#include "win32/Clocks.h"

Duration MonotonicNow() noexcept {
    // Computed once, thread-safely, on first use.
    static const MonotonicScale scale = [] {
        std::int64_t frequency = 0;
        win32::QueryPerformanceFrequency(&frequency);
        return MonotonicScaleFor(frequency);
    }();
    std::int64_t ticks = 0;
    win32::QueryPerformanceCounter(&ticks);
    if (scale.multiplier == 1)
        return ticks / scale.divisor;
    return ticks * scale.multiplier / scale.divisor;
}
