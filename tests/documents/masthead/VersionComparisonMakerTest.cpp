#include "documents/masthead/VersionComparisonMaker.h"

#include "ValuePieces.h"

#include <gtest/gtest.h>

namespace {

using Comparison = MastheadVersionComparison;

struct VersionCase {
    std::vector<std::string> occurrences;
    Comparison result;
};

// With supported version 2.
const VersionCase versionCases[] = {
    {{}, Comparison::None},
    {{"2"}, Comparison::Equal},
    {{"1"}, Comparison::Lower},
    {{"3"}, Comparison::Higher},
    {{" 0 0 3"}, Comparison::Higher},
    {{"two"}, Comparison::None},
    {{"4294967296"}, Comparison::None},
    // An equal occurrence always wins; of unequal ones the first decides.
    {{"3", "2"}, Comparison::Equal},
    {{"2", "3"}, Comparison::Equal},
    {{"3", "1"}, Comparison::Higher},
    {{"1", "3"}, Comparison::Lower},
    {{"x", "1"}, Comparison::Lower},
};

TEST(VersionComparisonMaker, ComparesWithTheSupportedVersion) {
    for (const auto& c : versionCases) {
        Comparison result = Comparison::None;
        VersionComparisonMaker maker;
        maker.Aim(result, 2);
        // Byte by byte: the pieces of a value never matter.
        for (const std::string& occurrence : c.occurrences)
            ReceivePieces(maker, PieceSplits(occurrence).back());
        EXPECT_EQ(result, c.result) << testing::PrintToString(c.occurrences);
    }
}

TEST(VersionComparisonMaker, ComparesUnsigned) {
    // A negative supported version is a very large one: every valid number is lower.
    Comparison result = Comparison::None;
    VersionComparisonMaker maker;
    maker.Aim(result, -1);
    DataReceiver::ReceiveAll(maker, TextRange("4000000000"));
    EXPECT_EQ(result, Comparison::Lower);
    DataReceiver::ReceiveAll(maker, TextRange("4294967295"));
    EXPECT_EQ(result, Comparison::Equal);
}

} // namespace
