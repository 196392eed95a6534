#include "service/ClientCredentials.h"

ClientCredentials::ClientCredentials(const X509* certificate, const EVP_PKEY* privateKey)
    : certificate_(DuplicateX509(certificate)), privateKey_(DuplicatePrivateKey(privateKey)) {}

ClientCredentials::ClientCredentials(const ClientCredentials& other)
    : ClientCredentials(other.Certificate(), other.PrivateKey()) {}

ClientCredentials& ClientCredentials::operator=(const ClientCredentials& other) {
    if (this != &other)
        *this = ClientCredentials(other);
    return *this;
}
