#include "support/pki/Key.h"

#include "support/OpenSSLCommand.h"
#include "support/TemporaryDirectory.h"
#include "support/pki/PkiError.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

using namespace testing_support::pki;

TEST(Key, GeneratesTheChosenType) {
    struct Case {
        KeyType type;
        const char* name;
        int baseId;
        int bits;
    };
    const Case cases[] = {
        {KeyType::P256, "p256", EVP_PKEY_EC, 256},
        {KeyType::Rsa2048, "rsa2048", EVP_PKEY_RSA, 2048},
    };
    for (const auto& c : cases) {
        Key key = Key::Generate(c.type);
        EXPECT_EQ(EVP_PKEY_get_base_id(key.Get()), c.baseId) << c.name;
        EXPECT_EQ(EVP_PKEY_get_bits(key.Get()), c.bits) << c.name;
        EXPECT_EQ(KeyTypeFromName(c.name), c.type);
    }
    EXPECT_EQ(KeyTypeFromName("rsa3072"), KeyType::Rsa3072);
    EXPECT_EQ(KeyTypeFromName("rsa4096"), KeyType::Rsa4096);
    EXPECT_THROW(KeyTypeFromName("RSA2048"), PkiError);
    EXPECT_THROW(KeyTypeFromName("rsa1024"), PkiError);
}

TEST(Key, PemRoundTripsAndOpenSSLReadsIt) {
    Key key = Key::Generate();
    Key again = Key::FromPem(key.PrivatePem());
    EXPECT_EQ(EVP_PKEY_eq(key.Get(), again.Get()), 1);
    EXPECT_EQ(again.PublicPem(), key.PublicPem());
    EXPECT_THROW(Key::FromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
                 PkiError);

    testing_support::TemporaryDirectory files;
    auto result = testing_support::OpenSSL(
        {"pkey", "-in", files.Put("key.pem", key.PrivatePem()), "-pubout"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, key.PublicPem());
}

TEST(Key, PooledKeysAreMadeOncePerIndex) {
    const Key& first = Key::Pooled(KeyType::P256, 0);
    EXPECT_EQ(&Key::Pooled(KeyType::P256, 0), &first);
    EXPECT_EQ(Key::Pooled(KeyType::P256, 0).Get(), first.Get());
    EXPECT_NE(EVP_PKEY_eq(Key::Pooled(KeyType::P256, 1).Get(), first.Get()), 1);
    EXPECT_NE(Key::Pooled(KeyType::P256, 1).Identifier(), first.Identifier());
}

} // namespace
