#include "documents/masthead/MastheadPeriodMaker.h"

#include "ValuePieces.h"

#include <gtest/gtest.h>

namespace {

constexpr Duration Day = 86'400'000'000;

struct PeriodCase {
    std::string value;
    Duration period;
};

const PeriodCase periodCases[] = {
    {"day", Day},
    {"eight hours", 28'800'000'000},
    {"fifteen minutes", 900'000'000},
    {"half day", 43'200'000'000},
    {"HALF DAY", 43'200'000'000},
    {"Half Hour", 1'800'000'000},
    {"hour", 3'600'000'000},
    {"month", 2'592'000'000'000},
    {"two days", 172'800'000'000},
    {"two months", 5'184'000'000'000},
    {"two weeks", 1'209'600'000'000},
    {"week", 604'800'000'000},
    // Nothing is trimmed, and any other word is a day.
    {"day ", Day},
    {" hour", Day},
    {"fortnight", Day},
    {"", Day},
    {"half\tday", Day},
    // Only the first 16 bytes count.
    {"fifteen minutes!", Day},
    {"hour" + std::string(12, '\0') + "x", Day},
};

TEST(MastheadPeriodMaker, WordsGiveTheirPeriodOthersADay) {
    for (const auto& c : periodCases) {
        for (const auto& pieces : PieceSplits(c.value)) {
            Duration period = 1;
            MastheadPeriodMaker maker;
            maker.Aim(period);
            ReceivePieces(maker, pieces);
            EXPECT_EQ(period, c.period) << testing::PrintToString(pieces);
        }
    }
}

} // namespace
