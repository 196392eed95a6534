// The digest algorithms the site masthead allows: one list for the digests of downloaded files,
// one for the digests inside signatures. Both are "sha256" then "sha1" until the masthead says
// otherwise. One policy per process, used by several threads: every access takes its lock for
// the copy or the replacement only, so a replacement is seen wholly or not at all.
#pragma once

#include "crypto/digests/HashAlgorithmNames.h"
#include "crypto/digests/OpenSSLHashValue.h"
#include "foundation/threads/Locks.h"

#include <optional>
#include <span>

class DigestPolicy {
public:
    DigestPolicy(const DigestPolicy&) = delete;
    DigestPolicy& operator=(const DigestPolicy&) = delete;

    // Replaces both lists with the names of the arguments that are hash-algorithm names the
    // crypto library knows, in their order; the others are dropped without a word. No default
    // applies: a list may end up empty.
    void Set(const HashAlgorithmNameList& downloadNames,
             const HashAlgorithmNameList& signatureNames);
    HashAlgorithmNameList DownloadDigests() const;
    HashAlgorithmNameList SignatureDigests() const;
    // Whether the name is an allowed signature digest. Names are compared by the algorithm they
    // name, so "SHA-256" or "RSA-SHA256" is allowed where "sha256" is.
    bool IsSignatureDigestAllowed(TextRange name) const;

private:
    friend DigestPolicy& GetDigestPolicy();
    DigestPolicy(); // the default lists

    mutable CriticalSection lock_;
    HashAlgorithmNameList downloadDigests_;
    HashAlgorithmNameList signatureDigests_;
};

// The process's policy, made on the first call and never destroyed.
DigestPolicy& GetDigestPolicy();

// The first value, in the preference order of `allowedNames` (not the order of the values),
// whose algorithm an allowed name names and the crypto library knows; none when no pair
// qualifies. Names compare by algorithm as above. OpenSSLNoAlgorithm for a value without one.
std::optional<OpenSSLHashValue> FindPreferredHashValue(const HashAlgorithmNameList& allowedNames,
                                                       std::span<const OpenSSLHashValue> values);
