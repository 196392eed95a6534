// The rules that judge a masthead signer's chain (leaf first, root last) by the masthead's own
// header fields, one per kind of signer. The registrar certificate is the one just below the
// root, the site certificate the one below the registrar.
// Holds CertificateChainAuthorizationPolicy, ConsumerMastheadSignaturePolicy,
// EnterpriseMastheadSignaturePolicy and ActionMastheadSignaturePolicy.
#pragma once

#include "crypto/x509/AutoX509Stack.h"
#include "documents/masthead/MastheadHeaderSet.h"

// Common names of the registrars: the consumer one whole, the others as prefixes.
inline constexpr char ConsumerRegistrarName[] = "Site Registration";
inline constexpr char EnterpriseRegistrarPrefix[] = "DezidudoveDizo Registrar:";
inline constexpr char ActionRegistrarPrefix[] = "RavevoRade Registrar:";
inline constexpr char ActionEvaluationRegistrarPrefix[] = "RavevoRade RegistrarEval:";

class CertificateChainAuthorizationPolicy {
public:
    explicit CertificateChainAuthorizationPolicy(const MastheadHeaderSet& headers) noexcept
        : headers_(headers) {}
    virtual ~CertificateChainAuthorizationPolicy() = default;
    // True to accept the chain.
    virtual bool Authorize(const AutoX509Stack& chain) = 0;

protected:
    const MastheadHeaderSet& headers_;
};

// 3 or 4 certificates; the registrar is "Site Registration"; the site certificate's gather URL,
// site name and organization equal the headers' (empty equals empty).
class ConsumerMastheadSignaturePolicy : public CertificateChainAuthorizationPolicy {
public:
    using CertificateChainAuthorizationPolicy::CertificateChainAuthorizationPolicy;
    bool Authorize(const AutoX509Stack& chain) override;
};

// 3 certificates; a "DezidudoveDizo Registrar:"; the site certificate's site name, gather URL
// and organization equal the headers', which are not empty; a serial number other than 0.
class EnterpriseMastheadSignaturePolicy : public CertificateChainAuthorizationPolicy {
public:
    using CertificateChainAuthorizationPolicy::CertificateChainAuthorizationPolicy;
    bool Authorize(const AutoX509Stack& chain) override;
};

// 3 certificates; a "RavevoRade Registrar:" or "RavevoRade RegistrarEval:"; the site
// certificate's server is the gather URL's host (ASCII case ignored, neither empty); an
// organization; a serial number other than 0.
class ActionMastheadSignaturePolicy : public CertificateChainAuthorizationPolicy {
public:
    using CertificateChainAuthorizationPolicy::CertificateChainAuthorizationPolicy;
    bool Authorize(const AutoX509Stack& chain) override;
};
