// Certificate revocation lists of the test PKI, with chosen entries, dates and extensions.
#pragma once

#include "support/pki/Certificate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct X509_crl_st X509_CRL;

namespace testing_support::pki {

struct RevokedEntry {
    Serial serial;
    Time revocationDate = Now() - std::chrono::hours(1);
    // A CRLReason code (1 keyCompromise, 4 superseded, ...): the reasonCode entry extension.
    std::optional<int> reason;
    std::vector<Extension> extensions;
};

struct RevocationListSpec {
    // By default the issuer's subject.
    std::optional<Name> issuerName;
    Time lastUpdate = Now() - std::chrono::hours(1);
    std::optional<Time> nextUpdate = Time(Now() + std::chrono::days(30));
    // In this order (the list is not sorted).
    std::vector<RevokedEntry> revoked;
    // The cRLNumber extension.
    std::optional<Serial> number;
    // The authority key identifier: the issuer's subject key identifier, else its key's.
    bool authorityKeyIdentifier = true;
    // After the automatic ones; one with the identifier of an automatic one replaces it.
    std::vector<Extension> extensions;
    std::string digest = "sha256";
    int version = 2;
};

// Shared: copies name the same list.
class RevocationList {
public:
    // Takes over `list` (up-ref one that stays the caller's).
    explicit RevocationList(X509_CRL* list);
    static RevocationList FromPem(std::string_view pem);
    static RevocationList FromDer(std::string_view der);

    X509_CRL* Get() const { return list_.get(); }
    std::string Der() const;
    std::string Pem() const;

private:
    std::shared_ptr<X509_CRL> list_;
};

RevocationList IssueRevocationList(const RevocationListSpec& spec, const Identity& issuer);

} // namespace testing_support::pki
