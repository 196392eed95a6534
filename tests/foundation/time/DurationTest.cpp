#include "foundation/time/Duration.h"

#include <gtest/gtest.h>

namespace {

TEST(DurationToMilliseconds, FollowsTheOneRule) {
    struct Case {
        Duration duration;
        std::uint32_t milliseconds;
    } cases[] = {
        {InfiniteDuration, 0xFFFFFFFF},
        {InfiniteDuration - 1, 0xFFFFFFFE},
        {999, 0},
        {1000, 1},
        {-1, 0},
        {-1'000'000, 0},
        {1'500'000, 1500},
        {1'500'999, 1500},
        {4'294'967'294'000, 0xFFFFFFFE},
        {4'294'967'295'000, 0xFFFFFFFE},
        {std::numeric_limits<Duration>::min(), 0},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationToMilliseconds(c.duration), c.milliseconds) << c.duration;
}

} // namespace
