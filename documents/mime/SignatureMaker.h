// Reads one signature part of a multipart/signed message, as a MessageMaker delivers it, into a
// PKCS7 signature for a verifier. Only a part of type application/pkcs7-signature (or its "x-"
// form) counts; its body is decoded by its Content-Transfer-Encoding, compared byte for byte
// after trailing blanks: "base64", "quoted-printable" (lines joined with CR LF), or anything
// else, which is taken as the raw signature with its bytes, line ends included, as they arrived.
#pragma once

#include "crypto/pkcs7/PKCS7SignatureVerifier.h"
#include "documents/mime/Base64DecodingDataMaker.h"
#include "documents/mime/BufferFiller.h"
#include "documents/mime/ContentTypeReceiver.h"
#include "documents/mime/MessageReceiver.h"
#include "documents/mime/PKCS7SignatureMaker.h"
#include "documents/mime/QuotedPrintableLineMaker.h"
#include "documents/mime/StructuredFieldMaker.h"
#include "foundation/encoders/LineFlattener.h"
#include "foundation/streams/ByteWindow.h"

#include <cstddef>

class SignatureMaker : public MessageReceiver {
public:
    // The Content-Transfer-Encoding value kept; a longer one is cut.
    static constexpr std::size_t EncodingCapacity = 32;

    SignatureMaker() noexcept;
    // The stages point at each other.
    SignatureMaker(const SignatureMaker&) = delete;
    SignatureMaker& operator=(const SignatureMaker&) = delete;

    void SetTarget(PKCS7SignatureVerifier& target) noexcept { signature_.SetTarget(target); }

    void Start(std::uint64_t offset) override;
    DataReceiver& Header(std::uint64_t offset, TextRange name) override;
    LineReceiver& Body(std::uint64_t offset) override;

private:
    ContentTypeReceiver contentType_;
    StructuredFieldMaker fields_{contentType_};
    char encoding_[EncodingCapacity] = {};
    ByteWindow encodingWindow_{encoding_, encoding_ + EncodingCapacity};
    BufferFiller encodingFiller_;
    PKCS7SignatureMaker signature_;
    Base64DecodingDataMaker base64_;
    QuotedPrintableLineMaker quotedPrintable_;
    LineFlattener flattener_;
};
