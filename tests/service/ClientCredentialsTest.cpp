#include "service/ClientCredentials.h"

#include "service/SupervisorTesting.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <optional>

namespace {

using service_tests::TestCredentials;

TEST(ClientCredentials, EveryValueHoldsCopiesOfItsOwn) {
    std::optional<ClientCredentials> copy;
    {
        const AutoX509 certificate = TestCredentials::Get().Certificate("client");
        const AutoPrivateKey key = TestCredentials::Get().Key("client");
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
    const AutoX509 certificate = TestCredentials::Get().Certificate("client");
    const AutoPrivateKey key = TestCredentials::Get().Key("client");
    EXPECT_EQ(X509_cmp(copy->Certificate(), certificate.get()), 0);
    EXPECT_EQ(EVP_PKEY_eq(copy->PrivateKey(), key.get()), 1);
}

TEST(ClientCredentials, NoneGivenHoldsNone) {
    const ClientCredentials none(nullptr, nullptr);
    EXPECT_EQ(none.Certificate(), nullptr);
    EXPECT_EQ(none.PrivateKey(), nullptr);
}

} // namespace
