#include "crypto/digests/DigestRegistry.h"

#include "crypto/TestPKI.h"
#include "crypto/digests/HashAlgorithmNames.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <thread>
#include <vector>

namespace {

TEST(DigestRegistry, EachAlgorithmHasOneMethodForTheProcess) {
    UseNormalCrypto();
    for (int nid : {MD5NID, SHA1NID, SHA224NID, SHA256NID, SHA384NID, SHA512NID}) {
        const EVP_MD* method = GetDigestByNID(nid);
        ASSERT_NE(method, nullptr) << nid;
        EXPECT_EQ(EVP_MD_get_type(method), nid);
        EXPECT_EQ(GetDigestByNID(GetDigestRegistry(), nid), method);
    }
    EXPECT_EQ(GetSHA256Digest(), GetDigestByNID(SHA256NID));
    EXPECT_EQ(GetSHA512Digest(), GetDigestByNID(SHA512NID));
    for (int nid : {0, 6, 65, 1096})
        EXPECT_EQ(GetDigestByNID(nid), nullptr) << nid;
}

TEST(DigestRegistry, ThreadsArrivingTogetherGetTheSameMethod) {
    UseNormalCrypto();
    std::vector<const EVP_MD*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetDigestByNID(SHA384NID); });
    for (std::thread& thread : threads)
        thread.join();
    for (const EVP_MD* method : seen)
        EXPECT_EQ(method, GetDigestByNID(SHA384NID));
}

} // namespace
