#include "crypto/digests/DigestPolicy.h"

#include "crypto/TestPKI.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

HashAlgorithmNameList Names(const std::vector<std::string>& texts) {
    HashAlgorithmNameList names;
    for (const std::string& text : texts)
        names.emplace_back(text);
    return names;
}

std::vector<std::string> Texts(const HashAlgorithmNameList& names) {
    std::vector<std::string> texts;
    for (const AutoUString<UTF8>& name : names)
        texts.emplace_back(name.View());
    return texts;
}

const std::vector<std::string> defaults = {"sha256", "sha1"};

class DigestPolicyTest : public testing::Test {
protected:
    void SetUp() override { UseNormalCrypto(); }
    // The policy is the process's: leave it as a fresh one is.
    void TearDown() override { policy.Set(Names(defaults), Names(defaults)); }

    DigestPolicy& policy = GetDigestPolicy();
};

TEST_F(DigestPolicyTest, StartsWithSha256ThenSha1InBothLists) {
    EXPECT_EQ(&GetDigestPolicy(), &policy);
    EXPECT_EQ(Texts(policy.DownloadDigests()), defaults);
    EXPECT_EQ(Texts(policy.SignatureDigests()), defaults);
    EXPECT_TRUE(policy.IsSignatureDigestAllowed("SHA1"));
    EXPECT_TRUE(policy.IsSignatureDigestAllowed("sha256"));
    EXPECT_FALSE(policy.IsSignatureDigestAllowed("sha512"));
    EXPECT_FALSE(policy.IsSignatureDigestAllowed(""));
}

TEST_F(DigestPolicyTest, SetKeepsOnlyNamesTheLibraryKnowsInTheirOrder) {
    policy.Set(Names({"sha1", "md4", "sha256", "", "whirlpool", "sha3-256", "SHA-384", "RSA-SHA1"}),
               Names({"sha512", "sha256 "}));
    EXPECT_EQ(Texts(policy.DownloadDigests()),
              (std::vector<std::string>{"sha1", "sha256", "SHA-384", "RSA-SHA1"}));
    EXPECT_EQ(Texts(policy.SignatureDigests()), (std::vector<std::string>{"sha512"}));
    EXPECT_FALSE(policy.IsSignatureDigestAllowed("sha256"));

    policy.Set(Names({"md4", "nothing"}), {});
    EXPECT_TRUE(policy.DownloadDigests().empty());
    EXPECT_TRUE(policy.SignatureDigests().empty());
    EXPECT_FALSE(policy.IsSignatureDigestAllowed("sha1"));
}

TEST_F(DigestPolicyTest, SignatureNamesCompareByTheAlgorithmTheyName) {
    policy.Set({}, Names({"SHA-256", "rsa-sha1"}));
    struct Case {
        const char* name;
        bool allowed;
    };
    const Case cases[] = {{"sha256", true},     {"SHA256", true}, {"sha-256", true},
                          {"RSA-SHA256", true}, {"sha1", true},   {"pgp-sha1", true},
                          {"sha512", false},    {"md5", false},   {"", false},
                          {"sha", false}};
    for (const Case& c : cases)
        EXPECT_EQ(policy.IsSignatureDigestAllowed(c.name), c.allowed) << c.name;
}

TEST_F(DigestPolicyTest, PreferenceFollowsTheAllowedListNotTheValues) {
    const OpenSSLHashValue sha256(std::string(32, '\x02'), SHA256NID);
    const OpenSSLHashValue sha1(std::string(20, '\x01'), SHA1NID);
    const OpenSSLHashValue values[] = {sha256, sha1};
    struct Case {
        std::vector<std::string> allowed;
        const OpenSSLHashValue* expected;
    };
    const Case cases[] = {
        {{"sha1", "sha256"}, &sha1}, {{"sha256", "sha1"}, &sha256},
        {{"sha-256"}, &sha256},      {{"RSA-SHA1"}, &sha1},
        {{"SHA1"}, &sha1},           {{"whirlpool", "sha512", "sha256"}, &sha256},
        {{"sha512"}, nullptr},       {{}, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<OpenSSLHashValue> found =
            FindPreferredHashValue(Names(c.allowed), values);
        ASSERT_EQ(found.has_value(), c.expected != nullptr) << ::testing::PrintToString(c.allowed);
        if (found) {
            EXPECT_TRUE(*found == *c.expected) << ::testing::PrintToString(c.allowed);
        }
    }
}

TEST_F(DigestPolicyTest, AnEmptiedPolicyPrefersNothing) {
    policy.Set(Names({"md4"}), {});
    const OpenSSLHashValue values[] = {OpenSSLHashValue(std::string(32, 'x'), SHA256NID)};
    EXPECT_FALSE(FindPreferredHashValue(policy.DownloadDigests(), values).has_value());
}

TEST_F(DigestPolicyTest, AValueWithoutAlgorithmIsAnError) {
    const OpenSSLHashValue values[] = {OpenSSLHashValue()};
    EXPECT_THROW(FindPreferredHashValue(Names({"sha1"}), values), OpenSSLNoAlgorithm);
}

TEST_F(DigestPolicyTest, ReadersSeeAWholeListNeverAMixture) {
    const std::vector<std::string> first = {"sha256", "sha1"};
    const std::vector<std::string> second = {"sha512", "sha384", "sha224"};
    std::atomic<bool> done = false;
    std::atomic<int> mixtures = 0;
    std::thread reader([&] {
        while (!done) {
            const std::vector<std::string> seen = Texts(policy.DownloadDigests());
            if (seen != first && seen != second)
                ++mixtures;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::vector<std::string>& names = i % 2 ? first : second;
        policy.Set(Names(names), Names(names));
    }
    done = true;
    reader.join();
    EXPECT_EQ(mixtures, 0);
}

} // namespace
