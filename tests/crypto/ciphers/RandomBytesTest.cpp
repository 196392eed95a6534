#include "crypto/ciphers/RandomBytes.h"

#include "crypto/TestPKI.h"

#include <gtest/gtest.h>

namespace {

TEST(RandomBytes, FillsWhatIsAskedWithFreshBytes) {
    UseNormalCrypto();
    EXPECT_TRUE(RandomBytes(0).empty());
    const std::vector<std::uint8_t> first = RandomBytes(32);
    const std::vector<std::uint8_t> second = RandomBytes(32);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
    std::uint8_t buffer[40] = {};
    RandomBytesInto(buffer + 4, 32);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0) << "nothing before";
    EXPECT_EQ(buffer[36] | buffer[37] | buffer[38] | buffer[39], 0) << "nothing after";
}

} // namespace
