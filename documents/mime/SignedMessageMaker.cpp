#include "documents/mime/SignedMessageMaker.h"

#include "documents/mime/ContentTypeRegistry.h"
#include "documents/mime/NotASignedMessage.h"

void SignedMessageMaker::Start(std::uint64_t) {
    verifier_->Reset();
    contentType_.Reset(ContentType::TextPlain);
}

DataReceiver& SignedMessageMaker::Header(std::uint64_t, TextRange name) {
    if (name.View() == "content-type")
        return fields_;
    return IgnoreDataReceiver::Instance();
}

LineReceiver& SignedMessageMaker::Body(std::uint64_t) {
    if (contentType_.Identifier() != ContentType::MultipartSigned)
        throw NotASignedMessage();
    signature_.SetTarget(*verifier_);
    digests_.SetAlgorithms(contentType_.Micalg());
    splitter_.SetUp(*content_, digests_, signatureMessage_);
    parts_.SetUp(contentType_.Boundary(), splitter_);
    return parts_;
}

void SignedMessageMaker::End(std::uint64_t) {
    verifier_->Verify(digests_);
}
