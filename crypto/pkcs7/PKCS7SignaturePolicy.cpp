#include "crypto/pkcs7/PKCS7SignaturePolicy.h"

#include "crypto/OpenSSLError.h"
#include "crypto/revocation/RevocationListStore.h"

#include <openssl/err.h>

AutoX509Stack SignatureAcceptancePolicy::Accept(PKCS7SignaturePolicy& policy,
                                                const VerifiedSigner& signer, std::size_t index) {
    policy.Inspect(signer.signerInfo, signer, index);
    AutoX509Stack chain = policy.BuildChain(policy.TrustedStore(), signer);
    CheckChainRevocation(chain.Get(), GetRevocationListStore());
    policy.AcceptChain(signer, chain);
    return chain;
}

PKCS7SignaturePolicy::PKCS7SignaturePolicy() : trusted_(NewX509Store()) {}

bool PKCS7SignaturePolicy::AddTrusted(X509* certificate) {
    if (X509StoreContains(trusted_.get(), certificate))
        return true;
    AddToX509Store(trusted_.get(), certificate);
    return false;
}

void PKCS7SignaturePolicy::IgnoreValidityPeriod() {
    X509_STORE_set_verify_cb(trusted_.get(), AcceptValidityPeriodErrors);
}

AutoX509Stack PKCS7SignaturePolicy::BuildChain(X509_STORE* store, const VerifiedSigner& signer) {
    if (store == nullptr) {
        ERR_clear_error();
        throw NoTrustedCertificates();
    }
    AutoX509StoreContext context;
    InitX509StoreContext(context, store, signer.certificate, signer.certificates);
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SMIME_SIGN);
    VerifyCertificate(context.get());
    return AutoX509Stack(X509_STORE_CTX_get0_chain(context.get()));
}

void PKCS7SignaturePolicy::Inspect(PKCS7_SIGNER_INFO*, const VerifiedSigner&, std::size_t) {}
