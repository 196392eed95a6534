#include "crypto/revocation/RevocationListStore.h"

#include "crypto/CryptoSetup.h"
#include "crypto/OpenSSLError.h"
#include "crypto/keys/PrivateKey.h"
#include "crypto/revocation/CRLSupportingCertificates.h"
#include "crypto/trust/CustomObjectRegistry.h"
#include "crypto/x509/ASN1Time.h"
#include "crypto/x509/AutoX509.h"
#include "foundation/core/CaughtException.h"

#include <algorithm>
#include <openssl/err.h>
#include <optional>

namespace {

bool IsSignedBy(X509_CRL* list, X509* issuer) {
    const AutoPrivateKey key = GetX509PublicKey(issuer);
    const bool verified = key && X509_CRL_verify(list, key.get()) > 0;
    // A list that another key signed is no failure: what the check queued must not end up in
    // a later, unrelated message.
    ERR_clear_error();
    return verified;
}

// The key identifier of the certificate's own key, its cached extensions filled first. What
// the library queues about extensions it cannot decode is no failure here, and must not end up
// in a later message.
const ASN1_OCTET_STRING* SubjectKeyId(X509* certificate) {
    X509_check_purpose(certificate, -1, 0);
    ERR_clear_error();
    return X509_get0_subject_key_id(certificate);
}

// The first candidate whose key identifier fits and whose key verifies the list.
AutoX509 FindIssuer(X509_CRL* list, const ASN1_OCTET_STRING* keyId, STACK_OF(X509) * candidates) {
    const AutoX509Stack supporting = GetCRLSupportingCertificates(list);
    for (STACK_OF(X509) * certificates : {supporting.Get(), candidates}) {
        for (int i = 0; i < sk_X509_num(certificates); ++i) {
            X509* candidate = sk_X509_value(certificates, i);
            if (candidate == nullptr)
                continue;
            const ASN1_OCTET_STRING* own = SubjectKeyId(candidate);
            const bool fits =
                own == nullptr || keyId == nullptr || ASN1_OCTET_STRING_cmp(own, keyId) == 0;
            if (fits && IsSignedBy(list, candidate)) {
                X509_up_ref(candidate);
                return AutoX509(candidate);
            }
        }
    }
    return AutoX509();
}

std::optional<CalendarTime> LastUpdate(const X509_CRL* list) {
    try {
        return ASN1TimeToCalendarTime(X509_CRL_get0_lastUpdate(list));
    } catch (const InvalidASN1_TIME&) {
        return std::nullopt;
    }
}

// Whether `list` was issued after `kept`: a list whose time cannot be read is never newer, and
// one with a readable time is newer than a kept one without.
bool IsNewer(const X509_CRL* list, const X509_CRL* kept) {
    const std::optional<CalendarTime> issued = LastUpdate(list);
    if (!issued)
        return false;
    const std::optional<CalendarTime> keptIssued = LastUpdate(kept);
    return !keptIssued || keptIssued->Compare(*issued);
}

bool HasCriticalExtension(const STACK_OF(X509_EXTENSION) * extensions) {
    for (int i = 0; i < sk_X509_EXTENSION_num(extensions); ++i) {
        if (X509_EXTENSION_get_critical(sk_X509_EXTENSION_value(extensions, i)))
            return true;
    }
    return false;
}

// Whether the list, signed by the issuer, revokes the subject through an entry and a list
// that carry no critical extension (one this system does not know could narrow its scope).
bool Revokes(X509_CRL* list, X509* subject, X509* issuer) {
    const ASN1_INTEGER* serial = X509_get0_serialNumber(subject);
    STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(list);
    for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
        const X509_REVOKED* entry = sk_X509_REVOKED_value(entries, i);
        if (ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(entry), serial) != 0)
            continue;
        return !HasCriticalExtension(X509_CRL_get0_extensions(list)) &&
               !HasCriticalExtension(X509_REVOKED_get0_extensions(entry)) &&
               IsSignedBy(list, issuer);
    }
    return false;
}

struct KeyIdOrder {
    template <typename Entry>
    bool operator()(const Entry& entry, const ASN1_OCTET_STRING* keyId) const {
        return ASN1_OCTET_STRING_cmp(entry.authority->keyid, keyId) < 0;
    }
    template <typename Entry>
    bool operator()(const ASN1_OCTET_STRING* keyId, const Entry& entry) const {
        return ASN1_OCTET_STRING_cmp(keyId, entry.authority->keyid) < 0;
    }
};

} // namespace

RevocationListStore::RevocationListStore() {
    RequireCryptoInitialized();
    InitCriticalSection(lock_);
    // Lists may carry the system's own extensions.
    GetIndirectRevocationListNID();
    RegisterCRLSupportingCertificatesExtension();
}

RevocationListStore::~RevocationListStore() {
    DestroyCriticalSection(lock_);
}

std::pair<RevocationListStore::Entries::iterator, RevocationListStore::Entries::iterator>
RevocationListStore::KeyedRange(const ASN1_OCTET_STRING* keyId) {
    if (keyId == nullptr)
        return {keyed_.begin(), keyed_.end()};
    return std::equal_range(keyed_.begin(), keyed_.end(), keyId, KeyIdOrder());
}

std::pair<RevocationListStore::Entries::const_iterator,
          RevocationListStore::Entries::const_iterator>
RevocationListStore::KeyedRange(const ASN1_OCTET_STRING* keyId) const {
    if (keyId == nullptr)
        return {keyed_.begin(), keyed_.end()};
    return std::equal_range(keyed_.begin(), keyed_.end(), keyId, KeyIdOrder());
}

void RevocationListStore::Add(X509_CRL* list, STACK_OF(X509) * candidates) {
    const CriticalSectionLock lock(lock_);
    OpenSSLHolder<AUTHORITY_KEYID, AUTHORITY_KEYID_free> authority(static_cast<AUTHORITY_KEYID*>(
        X509_CRL_get_ext_d2i(list, NID_authority_key_identifier, nullptr, nullptr)));
    ERR_clear_error(); // a list without the extension, or with a broken one
    if (authority && authority->keyid == nullptr)
        authority.reset();
    const ASN1_OCTET_STRING* keyId = authority ? authority->keyid : nullptr;
    const AutoX509 issuer = FindIssuer(list, keyId, candidates);
    if (!issuer)
        return;

    // The issuer's older lists go; one at least as new keeps the new list out.
    auto isOlder = [&](const Entry& entry) {
        return IsSignedBy(entry.list.get(), issuer.get()) && IsNewer(list, entry.list.get());
    };
    auto isAsNew = [&](const Entry& entry) {
        return IsSignedBy(entry.list.get(), issuer.get()) && !IsNewer(list, entry.list.get());
    };
    auto [first, last] = KeyedRange(keyId);
    keyed_.erase(std::remove_if(first, last, isOlder), last);
    unkeyed_.erase(std::remove_if(unkeyed_.begin(), unkeyed_.end(), isOlder), unkeyed_.end());
    const auto [keptFirst, keptLast] = KeyedRange(keyId);
    if (std::any_of(keptFirst, keptLast, isAsNew) ||
        std::any_of(unkeyed_.begin(), unkeyed_.end(), isAsNew))
        return;

    ERR_clear_error();
    AutoX509CRL copy(X509_CRL_dup(list));
    if (!copy)
        throw DuplicateX509_CRL_Failed();
    if (keyId == nullptr) {
        unkeyed_.push_back({std::move(copy), nullptr});
        return;
    }
    // After the lists of the same key id, so those keep their order of arrival.
    const auto at = std::upper_bound(keyed_.begin(), keyed_.end(), keyId, KeyIdOrder());
    keyed_.insert(at, {std::move(copy), std::move(authority)});
}

bool RevocationListStore::IsChainRevoked(STACK_OF(X509) * chain) const {
    for (int i = 1; i < sk_X509_num(chain); ++i) {
        X509* issuer = sk_X509_value(chain, i);
        X509* subject = sk_X509_value(chain, i - 1);
        const CriticalSectionLock lock(lock_);
        const ASN1_OCTET_STRING* keyId = SubjectKeyId(issuer);
        if (keyId == nullptr) {
            SubjectKeyId(subject);
            keyId = X509_get0_authority_key_id(subject);
        }
        const auto [first, last] = KeyedRange(keyId);
        auto revokes = [&](const Entry& entry) {
            return Revokes(entry.list.get(), subject, issuer);
        };
        if (std::any_of(first, last, revokes) ||
            std::any_of(unkeyed_.begin(), unkeyed_.end(), revokes))
            return true;
    }
    return false;
}

RevocationListStore& GetRevocationListStore() {
    static RevocationListStore store;
    return store;
}

void CheckChainRevocation(STACK_OF(X509) * chain, const RevocationListStore& store) {
    // A refusal is stored by the signature verifier and thrown again later: as itself.
    static const bool captureRegistered = (RegisterExceptionCaptureOf<CertificateRevoked>(), true);
    static_cast<void>(captureRegistered);
    if (store.IsChainRevoked(chain))
        throw CertificateRevoked();
}
