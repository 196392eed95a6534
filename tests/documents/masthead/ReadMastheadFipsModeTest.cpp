#include "documents/masthead/ReadMastheadFipsMode.h"

#include "documents/masthead/MastheadErrors.h"
#include "documents/mime/NotASignedMessage.h"
#include "foundation/files/FileIOError.h"
#include "support/TemporaryDirectory.h"
#include "support/masthead/MastheadWriter.h"
#include "support/pki/FileBytes.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

namespace masthead = testing_support::masthead;

// A masthead whose signature part is no signature at all: the flag is read unverified.
std::string UnsignedMasthead(const std::vector<masthead::HeaderField>& headers) {
    masthead::MastheadSpec spec;
    spec.headers = headers;
    spec.parts = masthead::UsualMastheadParts("text", {{"1", "a", "b", "c"}});
    return masthead::SignedMessage(masthead::MastheadMessage(spec), {{"corrupt signature"}});
}

class ReadMastheadFipsModeTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes) {
        const std::string path = files_ / "RavevoRade.ktvp";
        testing_support::pki::WriteFileBytes(path, bytes);
        return path;
    }
    testing_support::TemporaryDirectory files_;
};

TEST_F(ReadMastheadFipsModeTest, OnlyANumberOtherThanZeroRequiresFips) {
    struct Case {
        std::optional<std::string> value;
        bool fips;
    } cases[] = {
        {"1", true},           {" 1 ", true}, {"1 0", true},  {"\t2", true},
        {"4294967295", true},  {"0", false},  {"yes", false}, {"-1", false},
        {"4294967296", false}, {"", false},   {"1x", false},  {std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::vector<masthead::HeaderField> headers = {{masthead::kGatherURLHeader, "https://a:1"}};
        if (c.value)
            headers.push_back({masthead::kFipsHeader, *c.value});
        EXPECT_EQ(ReadMastheadFipsMode(Write(UnsignedMasthead(headers))), c.fips)
            << c.value.value_or("(missing)");
    }
}

TEST_F(ReadMastheadFipsModeTest, TheNameIsMatchedInAnyCaseAndTheLastOccurrenceWins) {
    EXPECT_TRUE(
        ReadMastheadFipsMode(Write(UnsignedMasthead({{"X-ZEL-REQUIRE-FIPS-CRYPTOGRAPHY", "1"}}))));
    EXPECT_FALSE(ReadMastheadFipsMode(
        Write(UnsignedMasthead({{masthead::kFipsHeader, "1"}, {masthead::kFipsHeader, "0"}}))));
    // An invalid later value leaves the earlier one.
    EXPECT_TRUE(ReadMastheadFipsMode(
        Write(UnsignedMasthead({{masthead::kFipsHeader, "1"}, {masthead::kFipsHeader, "no"}}))));
}

TEST_F(ReadMastheadFipsModeTest, TheFlagIsTheSignedContentsNotTheOuterMessages) {
    const std::string signedMessage = UnsignedMasthead({{masthead::kFipsHeader, "1"}});
    // The outer message's own field does not count.
    EXPECT_FALSE(ReadMastheadFipsMode(
        Write("X-ZEL-Require-FIPS-Cryptography: 1\r\n" + UnsignedMasthead({}))));
    // A nested masthead: the innermost masthead's field counts.
    EXPECT_TRUE(ReadMastheadFipsMode(Write(masthead::SignedMessage(
        "X-ZEL-Require-FIPS-Cryptography: 0\r\n" + signedMessage, {{"x"}}, {"outer"}))));
    // Unix line ends.
    EXPECT_TRUE(ReadMastheadFipsMode(Write(masthead::WithBareLineFeeds(signedMessage))));
}

TEST_F(ReadMastheadFipsModeTest, FilesThatAreNoSignedMastheadFail) {
    masthead::MastheadSpec spec;
    spec.headers = {{masthead::kFipsHeader, "1"}};
    EXPECT_THROW(ReadMastheadFipsMode(Write(masthead::MastheadMessage(spec))), NotASignedMessage);
    EXPECT_THROW(ReadMastheadFipsMode(Write("")), NotASignedMessage);
    spec.mastheadType = "Application/Other";
    EXPECT_THROW(ReadMastheadFipsMode(
                     Write(masthead::SignedMessage(masthead::MastheadMessage(spec), {{"x"}}))),
                 NotAMasthead);
    EXPECT_THROW(ReadMastheadFipsMode(files_ / "missing.ktvp"), FileNotFoundError);
}

} // namespace
