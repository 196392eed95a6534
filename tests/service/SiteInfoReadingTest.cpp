#include "service/SiteInfoReading.h"

#include "crypto/CryptoSetup.h"
#include "crypto/digests/HashAlgorithmNames.h"
#include "documents/json/JSONErrors.h"
#include "documents/json/ParseJSON.h"
#include "foundation/encoders/HexDigits.h"
#include "foundation/encoders/NumeralErrors.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// What reading a text gave: "ok", or the class of the failure.
std::string Outcome(const std::function<void()>& read) {
    try {
        read();
        return "ok";
    } catch (const JSONTypeMismatch&) {
        return "JSONTypeMismatch";
    } catch (const NoSuchJSONValue&) {
        return "NoSuchJSONValue";
    } catch (const NumeralTooLarge&) {
        return "NumeralTooLarge";
    } catch (const InvalidHexDigit&) {
        return "InvalidHexDigit";
    }
}

TEST(SiteInfoReadingTest, SiteListEntryGivesEveryMemberAndIgnoresOthers) {
    const SiteInfo site = ReadSiteInfo(ParseJSONText(
        R"({"url":"/api/nerio-sites/42","version":4294967295,"extra":[1],"name":"Nerio Common \u00e9","id":42})"));
    EXPECT_EQ(site.id, 42u);
    EXPECT_EQ(site.name, "Nerio Common \xC3\xA9");
    EXPECT_EQ(site.version, 4294967295u);
    EXPECT_EQ(site.url, "/api/nerio-sites/42");
    EXPECT_TRUE(site.files.empty());
}

TEST(SiteInfoReadingTest, SiteListEntryRefusesMissingAndMistypedMembers) {
    struct Case {
        const char* json;
        const char* outcome;
    } cases[] = {
        {R"({"id":0,"name":"","version":0,"url":""})", "ok"},
        {R"({"id":4294967296,"name":"a","version":1,"url":"u"})", "NumeralTooLarge"},
        {R"({"id":-1,"name":"a","version":1,"url":"u"})", "NumeralTooLarge"},
        {R"({"id":1,"name":"a","version":-4294967295,"url":"u"})", "NumeralTooLarge"},
        {R"({"id":"42","name":"a","version":1,"url":"u"})", "JSONTypeMismatch"},
        {R"({"id":42.0,"name":"a","version":1,"url":"u"})", "JSONTypeMismatch"},
        {R"({"id":42,"name":7,"version":1,"url":"u"})", "JSONTypeMismatch"},
        {R"({"id":42,"name":null,"version":1,"url":"u"})", "JSONTypeMismatch"},
        {R"({"id":42,"name":"a","version":true,"url":"u"})", "JSONTypeMismatch"},
        {R"({"id":42,"name":"a","version":1})", "NoSuchJSONValue"},
        {R"({"ID":42,"name":"a","version":1,"url":"u"})", "NoSuchJSONValue"},
        {R"({"id":42,"name ":"a","version":1,"url":"u"})", "NoSuchJSONValue"},
        {R"([{"id":42,"name":"a","version":1,"url":"u"}])", "JSONTypeMismatch"},
        {R"("site")", "JSONTypeMismatch"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome([&] { ReadSiteInfo(ParseJSONText(c.json)); }), c.outcome) << c.json;
}

TEST(SiteInfoReadingTest, ManifestEntryGivesEveryMember) {
    const SiteFile file = ReadSiteFile(ParseJSONText(
        R"({"name":"node-win-x64.exe","size":5,"url":"/files/42/node-win-x64.exe",
            "hashes":{"sha1":"0a","sha256":"0B","sha512":"ignored"},"mode":"ignored"})"));
    EXPECT_EQ(file.name, "node-win-x64.exe");
    EXPECT_EQ(file.size, 5u);
    EXPECT_EQ(file.hashes.sha1, "0a");
    EXPECT_EQ(file.hashes.sha256, "0B");
    EXPECT_EQ(file.url, "/files/42/node-win-x64.exe");
}

TEST(SiteInfoReadingTest, ManifestEntryRefusesMissingAndMistypedMembers) {
    struct Case {
        const char* json;
        const char* outcome;
    } cases[] = {
        {R"({"name":"n","size":4294967295,"hashes":{"sha1":"","sha256":""},"url":"u"})", "ok"},
        {R"({"name":"n","size":4294967296,"hashes":{"sha1":"","sha256":""},"url":"u"})",
         "NumeralTooLarge"},
        {R"({"name":"n","size":"5","hashes":{"sha1":"","sha256":""},"url":"u"})",
         "JSONTypeMismatch"},
        {R"({"name":"n","size":5,"url":"u"})", "NoSuchJSONValue"},
        {R"({"name":"n","size":5,"hashes":"00","url":"u"})", "JSONTypeMismatch"},
        {R"({"name":"n","size":5,"hashes":{"sha256":""},"url":"u"})", "NoSuchJSONValue"},
        {R"({"name":"n","size":5,"hashes":{"sha1":""},"url":"u"})", "NoSuchJSONValue"},
        {R"({"name":"n","size":5,"hashes":{"sha1":1,"sha256":""},"url":"u"})", "JSONTypeMismatch"},
        {R"({"name":"n","size":5,"hashes":{"sha1":"","sha256":""}})", "NoSuchJSONValue"},
        {R"({"size":5,"hashes":{"sha1":"","sha256":""},"url":"u"})", "NoSuchJSONValue"},
        {R"(null)", "JSONTypeMismatch"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome([&] { ReadSiteFile(ParseJSONText(c.json)); }), c.outcome) << c.json;
}

TEST(SiteInfoReadingTest, ManifestDigestsAreSha256ThenSha1InEitherCase) {
    InitializeCrypto(false);
    const auto digests = GetManifestDigests({"00ff10", "A0b1C2d3"});
    EXPECT_EQ(digests[0].Algorithm(), SHA256NID);
    EXPECT_EQ(digests[0].ToHex(), "a0b1c2d3");
    EXPECT_EQ(digests[1].Algorithm(), SHA1NID);
    EXPECT_EQ(digests[1].ToHex(), "00ff10");

    EXPECT_TRUE(GetManifestDigests({"", ""})[0].IsEmpty());
    EXPECT_TRUE(GetManifestDigests({"", std::string(130, 'a')})[0].IsEmpty());
    for (const char* invalid : {"abc", "0g", "00 11", "0x00"}) {
        EXPECT_EQ(Outcome([&] {
                      GetManifestDigests({"", invalid});
                  }),
                  "InvalidHexDigit")
            << invalid;
        EXPECT_EQ(Outcome([&] {
                      GetManifestDigests({invalid, ""});
                  }),
                  "InvalidHexDigit")
            << invalid;
    }
}

} // namespace
