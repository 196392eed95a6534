#include "documents/masthead/MastheadSignaturePolicy.h"

#include "crypto/digests/DigestPolicy.h"
#include "crypto/trust/TrustedRoots.h"
#include "documents/masthead/CertificateChainAuthorizationPolicy.h"
#include "foundation/core/CaughtException.h"
#include "foundation/logging/RequirementFailure.h"

SignatureAcceptancePolicy& MastheadSignaturePolicy::SetUp(const MastheadHeaderSet& headers,
                                                          std::int32_t acceptedKinds) {
    if (GetDigestPolicy().IsSignatureDigestAllowed("sha1"))
        AddTrusted(LoadSHA1TrustedRootCertificate().get());
    AddTrusted(LoadTrustedRootCertificate().get());
    IgnoreValidityPeriod();
    headers_ = &headers;
    acceptedKinds_ = acceptedKinds;
    return *this;
}

void MastheadSignaturePolicy::AcceptChain(const VerifiedSigner&, const AutoX509Stack& chain) {
    // A refusal is kept by the verifier and must come back as itself.
    static const bool captureRegistered =
        (RegisterExceptionCaptureOf<std::exception>(),
         RegisterExceptionCaptureOf<UnacceptableMastheadType>(), true);
    static_cast<void>(captureRegistered);
    REQUIRE(headers_ != nullptr);

    using namespace MastheadSignerKind;
    if ((acceptedKinds_ & Consumer) && ConsumerMastheadSignaturePolicy(*headers_).Authorize(chain))
        return;
    if ((acceptedKinds_ & Enterprise) &&
        EnterpriseMastheadSignaturePolicy(*headers_).Authorize(chain))
        return;
    if ((acceptedKinds_ & ActionSites) && ActionMastheadSignaturePolicy(*headers_).Authorize(chain))
        return;
    throw UnacceptableMastheadType();
}
