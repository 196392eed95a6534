// Collects the decoded bytes of one signature part and, at its end, hands the PKCS7 object they
// hold to a verifier, which keeps detached signed data and drops anything else. Bytes that are no
// DER PKCS7 contribute nothing; the verifier then finds no signature.
#pragma once

#include "crypto/bio/AutoBIO.h"
#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "foundation/streams/DataReceiver.h"

class PKCS7SignatureMaker : public DataReceiver {
public:
    void SetTarget(PKCS7SignatureVerifier& target) noexcept { target_ = &target; }

    // NewBIOFailed.
    void Start() override;
    // BIOWriteFailed.
    void Receive(TextRange bytes) override;
    void End() override;

private:
    PKCS7SignatureVerifier* target_ = nullptr;
    AutoBIO bytes_;
};
