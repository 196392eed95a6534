// The acceptance policy of masthead signatures: a chain to one of the program's trusted roots
// (the SHA-1 root only while "sha1" is an allowed signature digest), whatever the validity
// periods, that one of the accepted kinds of signer rules accepts.
// Holds MastheadSignaturePolicy, MastheadSignerKind and UnacceptableMastheadType.
#pragma once

#include "crypto/pkcs7/PKCS7SignaturePolicy.h"
#include "documents/masthead/MastheadHeaderSet.h"

#include <cstdint>

// No rule of the accepted kinds accepts the chain.
class UnacceptableMastheadType : public DebuggableException {};

// The bits of the accepted kinds of masthead signers.
namespace MastheadSignerKind {
inline constexpr std::int32_t Enterprise = 1;
// Either bit selects the action-site rule.
inline constexpr std::int32_t ActionSite = 2;
inline constexpr std::int32_t ActionSiteToo = 4;
inline constexpr std::int32_t Consumer = 8;
// What the service accepts.
inline constexpr std::int32_t ActionSites = ActionSite | ActionSiteToo;
} // namespace MastheadSignerKind

class MastheadSignaturePolicy : public PKCS7SignaturePolicy {
public:
    // Fills the trusted store and keeps the masthead's header set (not owned) and the kinds.
    SignatureAcceptancePolicy& SetUp(const MastheadHeaderSet& headers, std::int32_t acceptedKinds);

    // The first accepted kind whose rule accepts the chain, tried consumer, enterprise, action
    // site; UnacceptableMastheadType when none does.
    void AcceptChain(const VerifiedSigner& signer, const AutoX509Stack& chain) override;

private:
    const MastheadHeaderSet* headers_ = nullptr;
    std::int32_t acceptedKinds_ = 0;
};
