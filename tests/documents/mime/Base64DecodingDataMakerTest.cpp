#include "documents/mime/Base64DecodingDataMaker.h"

#include "documents/mime/PieceFeeding.h"
#include "foundation/encoders/Base64.h"
#include "foundation/streams/StringReceiver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Decode(const testing_support::Pieces& pieces) {
    std::string decoded;
    StringReceiver receiver(decoded);
    Base64DecodingDataMaker maker;
    maker.SetTarget(receiver);
    testing_support::FeedLines(maker, pieces);
    return decoded;
}

TEST(Base64DecodingDataMaker, DecodesLinesIgnoringTheirEndsWhateverThePieces) {
    const std::pair<std::string, std::string> cases[] = {
        {"TWFu\r\nTWE=\r\n", "ManMa"},
        {"TW\nFu\rTQ\n=\n=", "ManM"},
        {" T W F u ", "Man"},
        {"", ""},
    };
    for (const auto& [encoded, decoded] : cases)
        for (const auto& pieces : testing_support::EveryCut(encoded))
            EXPECT_EQ(Decode(pieces), decoded) << testing::PrintToString(pieces);
}

TEST(Base64DecodingDataMaker, DecodesMoreThanItsBufferHoldsAndStartsAfresh) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i * 7);
    std::string encoded = Base64Encode(bytes);
    for (std::size_t at = 76; at < encoded.size(); at += 78)
        encoded.insert(at, "\r\n");
    EXPECT_EQ(Decode({encoded}), bytes);
    // Bits left over from a stream cut short do not reach the next one.
    std::string decoded;
    StringReceiver receiver(decoded);
    Base64DecodingDataMaker maker;
    maker.SetTarget(receiver);
    testing_support::FeedLines(maker, {"TWF"});
    decoded.clear();
    testing_support::FeedLines(maker, {"TWFu"});
    EXPECT_EQ(decoded, "Man");
}

} // namespace
