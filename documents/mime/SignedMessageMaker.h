// Reads a multipart/signed message (the signed content, then detached PKCS7 signatures of type
// application/pkcs7-signature) as a MessageReceiver: the content goes to the content receiver
// while its digests, one per "micalg" algorithm, are computed over its canonical CR LF form; each
// signature part is decoded into the verifier; at the end the verifier checks every signature
// against those digests. The content streams through once and is never held; only the bytes of
// one signature part are collected.
//
// Per message: Start resets the verifier. The reader then runs the verifier's Authorize and
// CheckAuthorized. A message that is not multipart/signed throws NotASignedMessage at its Body,
// before any content is read.
#pragma once

#include "crypto/digests/HashSet.h"
#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "documents/mime/ContentTypeReceiver.h"
#include "documents/mime/MessageMaker.h"
#include "documents/mime/MessageReceiver.h"
#include "documents/mime/MultipartSplitter.h"
#include "documents/mime/SignatureMaker.h"
#include "documents/mime/SignatureSplitter.h"
#include "documents/mime/StructuredFieldMaker.h"

class SignedMessageMaker : public MessageReceiver {
public:
    SignedMessageMaker() noexcept = default;
    // The stages point at each other.
    SignedMessageMaker(const SignedMessageMaker&) = delete;
    SignedMessageMaker& operator=(const SignedMessageMaker&) = delete;

    SignedMessageMaker& SetTargets(LineReceiver& content,
                                   PKCS7SignatureVerifier& verifier) noexcept {
        content_ = &content;
        verifier_ = &verifier;
        return *this;
    }

    // Where the signed content began and ended in the stream; meaningful after End.
    std::uint64_t ContentStart() const noexcept { return splitter_.ContentStart(); }
    std::uint64_t ContentEnd() const noexcept { return splitter_.ContentEnd(); }

    void Start(std::uint64_t offset) override;
    DataReceiver& Header(std::uint64_t offset, TextRange name) override;
    LineReceiver& Body(std::uint64_t offset) override;
    void End(std::uint64_t offset) override;

private:
    LineReceiver* content_ = nullptr;
    PKCS7SignatureVerifier* verifier_ = nullptr;
    ContentTypeReceiver contentType_;
    StructuredFieldMaker fields_{contentType_};
    HashSet digests_;
    SignatureMaker signature_;
    MessageMaker signatureMessage_{signature_};
    SignatureSplitter splitter_;
    MultipartSplitter parts_;
};
