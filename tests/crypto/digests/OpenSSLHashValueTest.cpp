#include "crypto/digests/OpenSSLHashValue.h"

#include "crypto/digests/HashAlgorithmNames.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string twentyBytes(20, '\x5a');

TEST(OpenSSLHashValue, EqualityNeedsBytesAndTheSameAlgorithm) {
    const OpenSSLHashValue sha1(twentyBytes, SHA1NID);
    const OpenSSLHashValue sha1ByName(twentyBytes, "SHA-1");
    const OpenSSLHashValue sha256(twentyBytes, SHA256NID);
    const OpenSSLHashValue otherBytes(std::string(19, '\x5a') + "\x5b", SHA1NID);
    const OpenSSLHashValue shorter(std::string(19, '\x5a'), SHA1NID);
    EXPECT_TRUE(sha1 == sha1ByName);
    EXPECT_TRUE(sha1 == sha1);
    EXPECT_FALSE(sha1 == sha256);
    EXPECT_FALSE(sha1 == otherBytes);
    EXPECT_FALSE(sha1 == shorter);
    EXPECT_TRUE(sha1 != sha256);
}

TEST(OpenSSLHashValue, EmptyValuesEqualNothingNotEvenThemselves) {
    const OpenSSLHashValue tooLong(std::string(65, 'x'), SHA512NID);
    const OpenSSLHashValue longest(std::string(64, 'x'), SHA512NID);
    const OpenSSLHashValue noBytes(SHA512NID);
    const OpenSSLHashValue none;
    EXPECT_TRUE(tooLong.IsEmpty());
    EXPECT_FALSE(tooLong == tooLong);
    EXPECT_FALSE(tooLong == noBytes);
    EXPECT_FALSE(none == none);
    EXPECT_FALSE(longest.IsEmpty());
    EXPECT_TRUE(longest == longest);
    EXPECT_EQ(longest.Bytes().Length(), 64u);
    EXPECT_EQ(tooLong.Algorithm(), SHA512NID);
}

TEST(OpenSSLHashValue, RefusesAlgorithmsOutsideTheSix) {
    struct Case {
        int nid;
        const char* message;
    };
    const Case cases[] = {{6, "Bad OpenSSLHashValue algorithm NID (6)"},
                          {0, "Bad OpenSSLHashValue algorithm NID (0)"},
                          {-3, "Bad OpenSSLHashValue algorithm NID (-3)"}};
    for (const Case& c : cases) {
        try {
            OpenSSLHashValue value(c.nid);
            ADD_FAILURE() << c.nid;
        } catch (const OpenSSLBadHashValueAlgorithm& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    try {
        OpenSSLHashValue value(twentyBytes, "whirlpool");
        ADD_FAILURE();
    } catch (const OpenSSLBadHashValueAlgorithm& error) {
        EXPECT_STREQ(error.what(), "Bad OpenSSLHashValue algorithm NID (0)");
    }
}

TEST(OpenSSLHashValue, AValueWithoutAlgorithmSaysSo) {
    const OpenSSLHashValue none;
    try {
        none.Algorithm();
        ADD_FAILURE();
    } catch (const OpenSSLNoAlgorithm& error) {
        EXPECT_STREQ(error.what(), "No algorithm specified in OpenSSLHashValue.");
    }
    EXPECT_THROW(none.AlgorithmName(), OpenSSLNoAlgorithm);
    EXPECT_EQ(OpenSSLHashValue(MD5NID).AlgorithmName().View(), "md5");
    EXPECT_EQ(OpenSSLHashValue(twentyBytes, "RSA-SHA1").AlgorithmName().View(), "sha1");
}

TEST(OpenSSLHashValue, HexHasTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(OpenSSLHashValue(std::string("\x00\x01\xab\xff\x10", 5), MD5NID).ToHex(),
              "0001abff10");
    EXPECT_EQ(OpenSSLHashValue(SHA1NID).ToHex(), "");
    EXPECT_EQ(OpenSSLHashValue(std::string(64, '\xee'), SHA512NID).ToHex(), std::string(128, 'e'));
}

} // namespace
