#include "crypto/digests/HashSet.h"

#include "crypto/TestPKI.h"
#include "crypto/digests/DigestRegistry.h"
#include "crypto/digests/HashAlgorithmNames.h"
#include "crypto/digests/HashFile.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 % 251);
    return bytes;
}

TEST(HashSet, OnePassGivesWhatSeparatePassesGive) {
    UseNormalCrypto();
    const std::string data = Pattern(100000);
    HashSet set;
    set.SetAlgorithms({SHA512NID, SHA1NID, SHA256NID});
    set.Start();
    for (std::size_t at = 0; at < data.size(); at += 7777)
        set.Receive(std::string_view(data).substr(at, 7777));
    set.End();
    for (int nid : {SHA1NID, SHA256NID, SHA512NID}) {
        ASSERT_NE(set.FindReceiver(nid), nullptr);
        const OpenSSLHashValue value = set.FindReceiver(nid)->Value();
        EXPECT_TRUE(value == HashRange(data, GetDigestByNID(nid))) << nid;
        EXPECT_EQ(value.Algorithm(), nid);
    }
    EXPECT_EQ(set.FindReceiver(MD5NID), nullptr);
    EXPECT_EQ(set.Algorithms(), (std::set<int>{SHA1NID, SHA256NID, SHA512NID}));
}

TEST(HashSet, NewAlgorithmsReplaceTheOldOnes) {
    UseNormalCrypto();
    HashSet set;
    set.SetAlgorithms({SHA1NID, SHA256NID});
    set.SetAlgorithms({MD5NID});
    EXPECT_EQ(set.FindReceiver(SHA1NID), nullptr);
    DataReceiver::ReceiveAll(set, "abc");
    EXPECT_EQ(set.FindReceiver(MD5NID)->Value().ToHex(), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
