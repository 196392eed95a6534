#include "crypto/pkcs7/PKCS7SignatureVerifier.h"

#include "crypto/OpenSSLError.h"
#include "crypto/digests/DigestPolicy.h"
#include "crypto/digests/HashAlgorithmNames.h"
#include "crypto/pkcs7/MultipleSignaturesAttribute.h"
#include "crypto/pkcs7/PKCS7Signers.h"
#include "crypto/pkcs7/SignatureErrors.h"
#include "crypto/revocation/RevocationListStore.h"
#include "crypto/trust/CustomObjectRegistry.h"

#include <openssl/err.h>

namespace {

// The body digests whose multiple-signatures attributes are checked.
const std::set<int> checkedBodyDigests = {SHA1NID, SHA256NID};

} // namespace

PKCS7SignatureVerifier::PKCS7SignatureVerifier() {
    // Known before the first signature is read, whatever the library calls it.
    GetMultipleSignaturesAttributeNID();
}

void PKCS7SignatureVerifier::Reset() {
    accepted_.Clear();
    verified_.Clear();
    signatures_.Clear();
}

void PKCS7SignatureVerifier::AddSignature(AutoPKCS7 signature) {
    if (!signature || !PKCS7_type_is_signed(signature.get()) ||
        PKCS7_ctrl(signature.get(), PKCS7_OP_GET_DETACHED_SIGNATURE, 0, nullptr) == 0)
        return;
    STACK_OF(X509_CRL)* lists = signature->d.sign->crl;
    for (int i = 0; i < sk_X509_CRL_num(lists); ++i)
        GetRevocationListStore().Add(sk_X509_CRL_value(lists, i),
                                     PKCS7Certificates(signature.get()));
    signatures_.Append(std::move(signature));
}

void PKCS7SignatureVerifier::Verify(const HashSet& digests) {
    verified_.Clear();
    for (std::uint32_t s = 0; s < signatures_.Count(); ++s) {
        PKCS7* signature = signatures_[s].get();
        STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(signature);
        const STACK_OF(X509)* certificates = PKCS7Certificates(signature);
        for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i) {
            PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, i);
            // A signer named by several certificates is tried with each.
            for (int c = 0; c < sk_X509_num(certificates); ++c) {
                X509* certificate = sk_X509_value(certificates, c);
                if (certificate != nullptr && IsSignerCertificate(certificate, signer))
                    VerifySigner(signature, signer, certificate, digests);
            }
        }
    }
}

void PKCS7SignatureVerifier::VerifySigner(PKCS7* signature, PKCS7_SIGNER_INFO* signer,
                                          X509* certificate, const HashSet& digests) {
    const int digestNID = AlgorithmNID(signer->digest_alg);
    OpenSSLHashReceiver* digest = digests.FindReceiver(digestNID);
    if (digest == nullptr)
        return;
    try {
        const TextRange name = HashAlgorithmName(digestNID);
        if (!GetDigestPolicy().IsSignatureDigestAllowed(name)) {
            failure_ = std::make_shared<CaughtExceptionOfType<NoAuthorizedDigestAlgorithm>>(
                NoAuthorizedDigestAlgorithm(name));
            return;
        }
        ERR_clear_error();
        if (PKCS7_signatureVerify(digest->Chain(), signature, signer, certificate) <= 0)
            throw PKCS7SignatureVerifyFailed();
        VerifyMultipleSignatures(signature, signer, checkedBodyDigests);
        verified_.Append(VerifiedSigner{certificate, PKCS7Certificates(signature), signer});
    } catch (...) {
        KeepCurrentFailure();
    }
}

void PKCS7SignatureVerifier::Authorize(SignatureAcceptancePolicy& policy) {
    auto* certificatePolicy = dynamic_cast<PKCS7SignaturePolicy*>(&policy);
    if (certificatePolicy == nullptr)
        return;
    accepted_.Clear();
    for (std::uint32_t i = 0; i < verified_.Count(); ++i) {
        try {
            accepted_.Append(
                SignatureAcceptancePolicy::Accept(*certificatePolicy, verified_[i], i));
        } catch (...) {
            KeepCurrentFailure();
        }
    }
}

std::uint32_t PKCS7SignatureVerifier::CheckAuthorized() {
    if (!verified_.IsEmpty() && !accepted_.IsEmpty())
        return verified_.Count();
    if (failure_)
        throw NoAuthorizedSignature(std::move(failure_));
    if (!verified_.IsEmpty())
        throw NoAuthorizedSignature();
    throw NoVerifiedSignature();
}

void PKCS7SignatureVerifier::KeepCurrentFailure() {
    std::shared_ptr<const CaughtException> failure = CaptureCurrentException();
    // A crypto failure's text is the thread's error queue: read it now, and leave nothing behind
    // for a later, unrelated failure to report as its own.
    failure->What();
    ERR_clear_error();
    failure_ = std::move(failure);
}
