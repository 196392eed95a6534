#include "foundation/time/MonotonicClock.h"

#include "foundation/threads/Event.h"

#include <gtest/gtest.h>

namespace {

TEST(MonotonicScale, ReducesUntilTheDivisorIsSmall) {
    struct Case {
        std::int64_t frequency, multiplier, divisor;
    } cases[] = {
        {10'000'000, 1000, 10'000},
        {1'000'000'000, 10, 10'000},
        {10'000, 1'000'000, 10'000},
        {3'579'545, 1000, 3579},
        {100'000'000'000'000, 1, 100'000'000},
    };
    for (const auto& c : cases) {
        const MonotonicScale scale = MonotonicScaleFor(c.frequency);
        EXPECT_EQ(scale.multiplier, c.multiplier) << c.frequency;
        EXPECT_EQ(scale.divisor, c.divisor) << c.frequency;
    }
}

TEST(MonotonicNow, AdvancesInMicroseconds) {
    const Duration before = MonotonicNow();
    Event().Wait(10'000);
    const Duration after = MonotonicNow();
    EXPECT_GE(after - before, 10'000);
    EXPECT_LT(after - before, 5'000'000);
}

} // namespace
