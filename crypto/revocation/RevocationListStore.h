// The revocation lists met in signatures: one store per process that keeps the newest list of
// each issuer, accepting a list only when a certificate found for it verifies its signature,
// and that tells whether a certificate chain holds a revoked certificate.
#pragma once

#include "crypto/OpenSSLHolder.h"
#include "foundation/core/DebuggableException.h"
#include "foundation/threads/Locks.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <vector>

// A certificate of a chain is revoked.
class CertificateRevoked : public DebuggableException {};

using AutoX509CRL = OpenSSLHolder<X509_CRL, X509_CRL_free>;

class RevocationListStore {
public:
    // RequireCryptoInitialized.
    RevocationListStore();
    ~RevocationListStore();
    RevocationListStore(const RevocationListStore&) = delete;
    RevocationListStore& operator=(const RevocationListStore&) = delete;

    // Offers a list with the certificates that may have issued it (a signature's certificates);
    // the list is copied. Its issuer is the first certificate of the list's supporting
    // certificates, then of the candidates, whose key identifier fits and whose key verifies
    // the list; without one the list is ignored. Older lists of that issuer are dropped, and
    // the list is kept unless one at least as new is kept already. DuplicateX509_CRL_Failed.
    void Add(X509_CRL* list, STACK_OF(X509) * candidates);

    // Whether a certificate of the chain (leaf first) is listed in a kept list of the next
    // certificate, that list and its entry carrying no critical extension. The last
    // certificate is never looked up; a chain of one is never revoked.
    bool IsChainRevoked(STACK_OF(X509) * chain) const;

private:
    struct Entry {
        AutoX509CRL list;
        OpenSSLHolder<AUTHORITY_KEYID, AUTHORITY_KEYID_free> authority; // with a key id, or none
    };
    using Entries = std::vector<Entry>;

    // The keyed entries of the key id (all of them for none).
    std::pair<Entries::iterator, Entries::iterator> KeyedRange(const ASN1_OCTET_STRING* keyId);
    std::pair<Entries::const_iterator, Entries::const_iterator>
    KeyedRange(const ASN1_OCTET_STRING* keyId) const;

    mutable CriticalSection lock_;
    Entries keyed_;   // lists with an authority key id, ordered by it
    Entries unkeyed_; // the others, in order of arrival
};

// The process's store, made on first use; OpenSSLNotInitialized before the crypto set-up.
RevocationListStore& GetRevocationListStore();

// CertificateRevoked when the store finds the chain revoked.
void CheckChainRevocation(STACK_OF(X509) * chain, const RevocationListStore& store);
