#include "documents/masthead/MastheadMaker.h"

#include "documents/masthead/MastheadErrors.h"
#include "documents/mime/ContentTypeRegistry.h"
#include "foundation/core/TextUtilities.h"
#include "foundation/logging/RequirementFailure.h"

MastheadMaker& MastheadMaker::SetReceivers(MastheadHeaderReceiver& headers, LineReceiver& parts) {
    messages_.Clear();
    contentType_.Reset(ContentType::MessageRFC822);
    headers_ = &headers;
    parts_ = &parts;
    headers.Reset();
    return *this;
}

void MastheadMaker::Start(std::uint64_t) {
    REQUIRE(headers_ != nullptr);
    BeginNestedMessage(messages_, contentType_);
    headers_->Reset();
}

DataReceiver& MastheadMaker::Header(std::uint64_t, TextRange name) {
    if (TextEquals(name, "content-type"))
        return fields_;
    return headers_->Header(name);
}

LineReceiver& MastheadMaker::Body(std::uint64_t) {
    Message& message = messages_.Last();
    message.contentType = contentType_.Identifier();
    if (message.contentType == ContentType::MultipartRelated &&
        EqualsIgnoringAsciiCase(contentType_.Type(), MastheadContentType)) {
        message.stages.parts.SetUp(contentType_.Boundary(), *parts_);
        return message.stages.parts;
    }
    if (message.contentType == ContentType::MultipartSigned)
        return message.stages.ReadSignedContent(contentType_.Boundary(), *this);
    throw NotAMasthead();
}

void MastheadMaker::End(std::uint64_t) {
    messages_.RemoveLast();
}
