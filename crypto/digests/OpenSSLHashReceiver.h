// A receiver that computes one digest of the stream it is given, through a digest BIO in front
// of a null BIO. Its value is ready after End.
#pragma once

#include "crypto/bio/AutoBIO.h"
#include "crypto/digests/OpenSSLHashValue.h"
#include "foundation/streams/DataReceiver.h"

#include <openssl/types.h>

class OpenSSLHashReceiver : public DataReceiver {
public:
    // The method is not owned; a null one makes Start throw NewDigestBIOFailed.
    explicit OpenSSLHashReceiver(const EVP_MD* method) noexcept : method_(method) {}

    // The registered method of the NID (GetDigestByNID: null for a NID outside the six); the
    // value is cleared.
    void SetAlgorithm(int nid);

    // A fresh digest on a new chain. NewBIOFailed, NewDigestBIOFailed (a method the library
    // cannot use, such as MD5 in FIPS mode); the old chain then stays.
    void Start() override;
    // BIOWriteFailed.
    void Receive(TextRange bytes) override;
    // FlushBIOFailed.
    void End() override;

    // After End: the digest with its algorithm, computed once and then returned unchanged until
    // the next Start, Receive or End. Empty when there is no digest to read (no stream yet).
    // OpenSSLBadHashValueAlgorithm for a method outside the six.
    OpenSSLHashValue Value();
    // The digest BIO chain (null before the first Start), for a verifier that finishes a copy
    // of the digest itself (PKCS7_signatureVerify). Use it before Value, which finishes the
    // digest.
    BIO* Chain() const noexcept { return chain_.get(); }

private:
    const EVP_MD* method_;
    AutoBIOChain chain_;
    OpenSSLHashValue value_;
};
