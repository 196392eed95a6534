#include "service/ClientCredentials.h"

#include "crypto/CryptoSetup.h"
#include "service/LocalRootServer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <optional>

namespace {

using namespace service_tests;

TEST(ClientCredentials, EveryValueHoldsCopiesOfItsOwn) {
    InitializeCrypto(false);
    std::optional<ClientCredentials> copy;
    {
        const AutoX509 certificate = DuplicateX509(Certificate("client"));
        const AutoPrivateKey key = DuplicatePrivateKey(PrivateKey("client"));
        const ClientCredentials original(certificate.get(), key.get());
        EXPECT_NE(original.Certificate(), certificate.get());
        EXPECT_NE(original.PrivateKey(), key.get());
        copy.emplace(original);
        EXPECT_NE(copy->Certificate(), original.Certificate());
        EXPECT_NE(copy->PrivateKey(), original.PrivateKey());
        ClientCredentials assigned(nullptr, nullptr);
        assigned = original;
        EXPECT_EQ(X509_cmp(assigned.Certificate(), certificate.get()), 0);
    }
    // Everything it was made from is gone.
    EXPECT_EQ(X509_cmp(copy->Certificate(), Certificate("client")), 0);
    EXPECT_EQ(EVP_PKEY_eq(copy->PrivateKey(), PrivateKey("client")), 1);
}

TEST(ClientCredentials, NoneGivenHoldsNone) {
    const ClientCredentials none(nullptr, nullptr);
    EXPECT_EQ(none.Certificate(), nullptr);
    EXPECT_EQ(none.PrivateKey(), nullptr);
}

} // namespace
