// Microseconds from an arbitrary origin that never jump: for time-outs and progress checks.
#pragma once

#include "foundation/time/Duration.h"

#include <cstdint>

// Counter ticks become microseconds as ticks * multiplier / divisor. Both start as the counter's
// frequency and 1,000,000 and are divided by 10 together while the multiplier is above 1 and
// the divisor above 10,000, which keeps the product within 64 bits for decades.
struct MonotonicScale {
    std::int64_t multiplier;
    std::int64_t divisor;
};
constexpr MonotonicScale MonotonicScaleFor(std::int64_t frequency) noexcept {
    MonotonicScale scale{1'000'000, frequency};
    while (scale.multiplier > 1 && scale.divisor > 10'000) {
        scale.multiplier /= 10;
        scale.divisor /= 10;
    }
    return scale;
}

Duration MonotonicNow() noexcept;
