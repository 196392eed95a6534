// The service's client certificate with its private key, as the supervisor keeps them: each
// value holds duplicates of its own, so it outlives whatever it was made from.
#pragma once

#include "crypto/keys/PrivateKey.h"
#include "crypto/x509/AutoX509.h"

class ClientCredentials {
public:
    // Duplicates both (DuplicateX509_Failed, DuplicatePrivateKey_Failed).
    ClientCredentials(const X509* certificate, const EVP_PKEY* privateKey);
    ClientCredentials(const ClientCredentials& other);
    ClientCredentials& operator=(const ClientCredentials& other);
    ClientCredentials(ClientCredentials&&) noexcept = default;
    ClientCredentials& operator=(ClientCredentials&&) noexcept = default;

    X509* Certificate() const noexcept { return certificate_.get(); }
    EVP_PKEY* PrivateKey() const noexcept { return privateKey_.get(); }

private:
    AutoX509 certificate_;
    AutoPrivateKey privateKey_; // freed first
};
