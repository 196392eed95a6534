// Acceptance policies: what a verified signer must show before its signature counts. The
// certificate-store policy builds the signer's chain to a trusted certificate, checks it against
// the revocation lists, and leaves the judgement of the chain to its subclass (the masthead's).
#pragma once

#include "crypto/x509/AutoX509Stack.h"
#include "crypto/x509/X509Store.h"

#include <cstddef>
#include <openssl/pkcs7.h>

class PKCS7SignaturePolicy;

// A signer whose signature verified: references into a signature the verifier keeps.
struct VerifiedSigner {
    X509* certificate;
    STACK_OF(X509) * certificates; // all the signature carries
    PKCS7_SIGNER_INFO* signerInfo;
};

class SignatureAcceptancePolicy {
public:
    virtual ~SignatureAcceptancePolicy() = default;

    // Runs the policy over one verified signer: Inspect, BuildChain, the revocation check
    // (CertificateRevoked), AcceptChain. Returns the signer's chain, leaf first; a refusal throws.
    static AutoX509Stack Accept(PKCS7SignaturePolicy& policy, const VerifiedSigner& signer,
                                std::size_t index);
};

class PKCS7SignaturePolicy : public virtual SignatureAcceptancePolicy {
public:
    // An empty trusted store; NewX509_STORE_Failed.
    PKCS7SignaturePolicy();

    // Adds the certificate to the trusted store unless it is there; true when it was.
    bool AddTrusted(X509* certificate);
    // Chains verify whatever the validity periods of their certificates (verify results 9 and 10
    // are passed over).
    void IgnoreValidityPeriod();
    X509_STORE* TrustedStore() const noexcept { return trusted_.get(); }

    // The signer's chain to a certificate of the store, for S/MIME signing, with the signature's
    // certificates as intermediates. NoTrustedCertificates without a store; the X509VerifyError
    // of the failure.
    virtual AutoX509Stack BuildChain(X509_STORE* store, const VerifiedSigner& signer);
    // Looks at a signer before its chain is built; nothing by default.
    virtual void Inspect(PKCS7_SIGNER_INFO* signerInfo, const VerifiedSigner& signer,
                         std::size_t index);
    // Returns to accept the chain, throws to refuse it.
    virtual void AcceptChain(const VerifiedSigner& signer, const AutoX509Stack& chain) = 0;

private:
    AutoX509Store trusted_;
};
