#include "crypto/digests/HashAlgorithmNames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(HashAlgorithmNames, NamesGiveTheirNIDs) {
    struct Case {
        const char* name;
        int nid;
    };
    const Case cases[] = {
        {"md5", 4},           {"MD5", 4},
        {"sha1", 64},         {"SHA1", 64},
        {"sha224", 675},      {"sha256", 672},
        {"SHA256", 672},      {"sha-256", 672},
        {"Sha-256", 672},     {"sha384", 673},
        {"sha512", 674},      {"pgp-sha1", 64},
        {"PGP-SHA-512", 674}, {"rsa-sha224", 675},
        {"RSA-SHA384", 673},  {"RSA-SHA1", 64},
        {"rsa-md5", 4},       {"", 0},
        {"pgp-", 0},          {"rsa-", 0},
        {"sha", 0},           {"sha-", 0},
        {"sha 256", 0},       {"sha2566", 0},
        {"sha1 ", 0},         {" sha1", 0},
        {"sha--256", 0},      {"pgp-rsa-sha1", 0},
        {"pgpsha1", 0},       {"sha3-256", 0},
        {"md4", 0},           {"md5x", 0},
        {"whirlpool", 0},     {"sh", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashAlgorithmNID(c.name), c.nid) << c.name;
        EXPECT_EQ(IsHashAlgorithmName(c.name), c.nid != 0) << c.name;
    }
}

TEST(HashAlgorithmNames, NIDsGiveCanonicalNames) {
    struct Case {
        int nid;
        const char* name;
    };
    const Case cases[] = {{4, "md5"},      {64, "sha1"},    {672, "sha256"},
                          {673, "sha384"}, {674, "sha512"}, {675, "sha224"}};
    for (const Case& c : cases) {
        EXPECT_EQ(HashAlgorithmName(c.nid).View(), c.name);
        EXPECT_TRUE(IsHashAlgorithmNID(c.nid));
        EXPECT_EQ(HashAlgorithmNID(HashAlgorithmName(c.nid)), c.nid);
    }
    for (int nid : {0, -1, 5, 6, 65, 671, 676, 1096}) {
        EXPECT_FALSE(IsHashAlgorithmNID(nid)) << nid;
        try {
            HashAlgorithmName(nid);
            ADD_FAILURE() << nid;
        } catch (const InvalidHashAlgorithmNID& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Invalid hash algorithm NID (" + std::to_string(nid) + ")");
        }
    }
}

TEST(HashAlgorithmNames, AddKeepsTheNameAsWrittenAndRefusesOthers) {
    HashAlgorithmNameList list;
    AddHashAlgorithmName(list, "pgp-sha1");
    AddHashAlgorithmName(list, "SHA-256");
    AddHashAlgorithmName(list, "pgp-sha1");
    try {
        AddHashAlgorithmName(list, "whirlpool");
        ADD_FAILURE();
    } catch (const InvalidHashAlgorithmName& error) {
        EXPECT_STREQ(error.what(), "Invalid hash algorithm name (whirlpool)");
    }
    EXPECT_THROW(AddHashAlgorithmName(list, ""), InvalidHashAlgorithmName);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].View(), "pgp-sha1");
    EXPECT_EQ(list[1].View(), "SHA-256");
    EXPECT_EQ(list[2].View(), "pgp-sha1");
}

TEST(HashAlgorithmNames, ListTextsSplitAtSemicolons) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"sha256;;sha1", {"sha256", "", "sha1"}},
        {"", {}},
        {" \t\r\n ", {}},
        {"sha256", {"sha256"}},
        {" sha256 ; sha1 ", {"sha256", "sha1"}},
        {"sha256;", {"sha256"}},
        {";sha1", {"", "sha1"}},
        {"a ;  ; b", {"a", "", "b"}},
        {"sha256\t;sha1", {"sha256\t", "sha1"}},
        {"sha256 \t ;\n sha1\r\n", {"sha256 \t", "sha1"}},
        {"not a name;md5", {"not a name", "md5"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const AutoUString<UTF8>& name : ParseHashAlgorithmNameList(c.text))
            names.emplace_back(name.View());
        EXPECT_EQ(names, c.names) << c.text;
    }
}

} // namespace
