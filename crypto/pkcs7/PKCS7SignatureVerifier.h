// Verifies the detached PKCS7 signatures of a document against the digests computed while its
// content was read once, then hands every verified signer to an acceptance policy. Single
// signers fail softly: the latest failure is kept and reported only when no signer is accepted.
//
// Per document: Reset, AddSignature for each signature, Verify with the content's digests,
// Authorize with the policy, CheckAuthorized.
#pragma once

#include "crypto/OpenSSLHolder.h"
#include "crypto/digests/HashSet.h"
#include "crypto/pkcs7/PKCS7SignaturePolicy.h"
#include "foundation/core/CaughtException.h"
#include "foundation/threads/SegmentedList.h"

#include <cstdint>
#include <memory>
#include <openssl/pkcs7.h>

using AutoPKCS7 = OpenSSLHolder<PKCS7, PKCS7_free>;

class PKCS7SignatureVerifier {
public:
    PKCS7SignatureVerifier();
    PKCS7SignatureVerifier(const PKCS7SignatureVerifier&) = delete;
    PKCS7SignatureVerifier& operator=(const PKCS7SignatureVerifier&) = delete;

    // Drops the signatures, signers and chains of the last document; a stored failure stays.
    void Reset();
    // Keeps detached signed data (anything else is dropped) and offers the revocation lists it
    // carries to the process's store, with its certificates as their possible issuers.
    void AddSignature(AutoPKCS7 signature);
    // Verifies each signer of each kept signature, with each certificate that is the signer's,
    // against the digest of its algorithm: a signer whose algorithm has no digest is passed
    // over; one whose digest the digest policy does not allow, whose signature or
    // multiple-signatures attribute does not verify, is a failure kept for the report.
    void Verify(const HashSet& digests);
    // Runs the policy over each verified signer when it is a PKCS7SignaturePolicy; a refusal is
    // a failure kept for the report.
    void Authorize(SignatureAcceptancePolicy& policy);
    // The number of verified signers when at least one chain was accepted. Otherwise throws
    // NoAuthorizedSignature with the kept failure (which it takes), or without one when a
    // signer verified, or NoVerifiedSignature.
    std::uint32_t CheckAuthorized();

private:
    void VerifySigner(PKCS7* signature, PKCS7_SIGNER_INFO* signer, X509* certificate,
                      const HashSet& digests);
    // Keeps the exception being handled as the failure, its text taken now.
    void KeepCurrentFailure();

    SegmentedList<AutoPKCS7, 4> signatures_;
    SegmentedList<VerifiedSigner, 4> verified_;
    SegmentedList<AutoX509Stack, 4> accepted_;
    std::shared_ptr<const CaughtException> failure_;
};
