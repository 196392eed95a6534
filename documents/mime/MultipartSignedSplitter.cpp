#include "documents/mime/MultipartSignedSplitter.h"

#include "documents/mime/ContentTypeRegistry.h"
#include "documents/mime/NotASignedMessage.h"

void MultipartSignedMaker::Start() {
    firstPart_ = true;
    target_->Start();
}

LineReceiver& MultipartSignedMaker::Part(std::uint64_t) {
    return firstPart_ ? target_->ContentPart(micalg_) : target_->SignaturePart();
}

void MultipartSignedMaker::EndPart(std::uint64_t) {
    firstPart_ = false;
}

void MultipartSignedMaker::End(std::uint64_t) {
    target_->End();
}

void MultipartSignedSplitter::Start(std::uint64_t) {
    contentType_.Reset(ContentType::TextPlain);
}

DataReceiver& MultipartSignedSplitter::Header(std::uint64_t, TextRange name) {
    if (name.View() == "content-type")
        return fields_;
    return IgnoreDataReceiver::Instance();
}

LineReceiver& MultipartSignedSplitter::Body(std::uint64_t) {
    if (contentType_.Identifier() != ContentType::MultipartSigned)
        throw NotASignedMessage();
    signedParts_.SetTarget(*target_, contentType_.Micalg());
    return parts_.SetUp(contentType_.Boundary(), signedParts_);
}
