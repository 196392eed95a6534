#include "crypto/digests/DigestPolicy.h"

#include "foundation/core/AutoUString.h"

#include <openssl/evp.h>
#include <string>

namespace {

// The NID of a name that is a hash-algorithm name the crypto library knows, else 0.
int UsableDigestNID(TextRange name) {
    const int nid = HashAlgorithmNID(name);
    if (nid == 0 || EVP_get_digestbyname(std::string(name.View()).c_str()) == nullptr)
        return 0;
    return nid;
}

HashAlgorithmNameList UsableNames(const HashAlgorithmNameList& names) {
    HashAlgorithmNameList usable;
    for (const AutoUString<UTF8>& name : names) {
        if (UsableDigestNID(name) != 0)
            AddHashAlgorithmName(usable, name);
    }
    return usable;
}

} // namespace

DigestPolicy::DigestPolicy()
    : downloadDigests_(DefaultHashAlgorithmNameList()),
      signatureDigests_(DefaultHashAlgorithmNameList()) {}

DigestPolicy& GetDigestPolicy() {
    // Never destroyed: threads may still ask while the process exits.
    static DigestPolicy& policy = *new DigestPolicy;
    return policy;
}

void DigestPolicy::Set(const HashAlgorithmNameList& downloadNames,
                       const HashAlgorithmNameList& signatureNames) {
    HashAlgorithmNameList downloads = UsableNames(downloadNames);
    HashAlgorithmNameList signatures = UsableNames(signatureNames);
    const CriticalSectionLock lock(lock_);
    downloadDigests_ = std::move(downloads);
    signatureDigests_ = std::move(signatures);
}

HashAlgorithmNameList DigestPolicy::DownloadDigests() const {
    const CriticalSectionLock lock(lock_);
    return downloadDigests_;
}

HashAlgorithmNameList DigestPolicy::SignatureDigests() const {
    const CriticalSectionLock lock(lock_);
    return signatureDigests_;
}

bool DigestPolicy::IsSignatureDigestAllowed(TextRange name) const {
    const int nid = HashAlgorithmNID(name);
    if (nid == 0)
        return false;
    for (const AutoUString<UTF8>& allowed : SignatureDigests()) {
        if (HashAlgorithmNID(allowed) == nid)
            return true;
    }
    return false;
}

std::optional<OpenSSLHashValue> FindPreferredHashValue(const HashAlgorithmNameList& allowedNames,
                                                       std::span<const OpenSSLHashValue> values) {
    for (const AutoUString<UTF8>& allowed : allowedNames) {
        const int nid = UsableDigestNID(allowed);
        for (const OpenSSLHashValue& value : values) {
            if (value.Algorithm() == nid && nid != 0)
                return value;
        }
    }
    return std::nullopt;
}
