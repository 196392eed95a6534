#include "documents/masthead/IntegerMaker.h"

#include "ValuePieces.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct IntegerCase {
    std::string value;
    std::optional<std::uint32_t> result;
};

const IntegerCase integerCases[] = {
    {"0", 0},
    {"42", 42},
    {"12 34", 1234},
    {" \t1\t0 ", 10},
    {"4294967295", 4294967295u},
    {"4294967296", std::nullopt},
    {"99999999999", std::nullopt},
    {"12a", std::nullopt},
    {"a12", std::nullopt},
    {"-1", std::nullopt},
    {"+1", std::nullopt},
    {"yes", std::nullopt},
    {"", std::nullopt},
    {"  ", std::nullopt},
    {"1\r", std::nullopt},
};

TEST(IntegerMaker, ValidNumbersAreStoredOthersLeaveTheTarget) {
    for (const auto& c : integerCases) {
        for (const auto& pieces : PieceSplits(c.value)) {
            std::uint32_t target = 77;
            IntegerMaker maker;
            maker.Aim(&target);
            ReceivePieces(maker, pieces);
            EXPECT_EQ(maker.Result(), c.result) << testing::PrintToString(pieces);
            EXPECT_EQ(target, c.result.value_or(77)) << testing::PrintToString(pieces);
        }
    }
}

TEST(IntegerMaker, StartForgetsTheLastValue) {
    std::uint32_t target = 0;
    IntegerMaker maker;
    maker.Aim(&target);
    DataReceiver::ReceiveAll(maker, TextRange("x"));
    DataReceiver::ReceiveAll(maker, TextRange("5"));
    EXPECT_EQ(target, 5u);
    DataReceiver::ReceiveAll(maker, TextRange("9x"));
    EXPECT_EQ(target, 5u);
    EXPECT_EQ(maker.Result(), std::nullopt);
}

} // namespace
