#include "documents/masthead/MastheadPartLocator.h"

#include "documents/masthead/MastheadErrors.h"
#include "documents/mime/ContentTypeRegistry.h"
#include "foundation/core/AsciiCase.h"
#include "foundation/core/TextUtilities.h"
#include "foundation/logging/RequirementFailure.h"

#include <limits>

void MastheadPartLocator::TextCollector::LineText(TextRange piece) {
    text.append(piece.View());
}

void MastheadPartLocator::TextCollector::LineEnd(StreamOffsets, TextRange bytes) {
    text.append(bytes.View());
}

MastheadPartLocator& MastheadPartLocator::Bind(MastheadPartLocations& locations,
                                               MastheadPartTexts texts) {
    parts_.Clear();
    contentType_.Reset(ContentType::MessageRFC822);
    locations_ = &locations;
    locations = {};
    texts_ = texts;
    for (std::string* text : {texts.operatorList, texts.mainText}) {
        if (text != nullptr)
            text->clear();
    }
    return *this;
}

void MastheadPartLocator::Start(std::uint64_t) {
    REQUIRE(locations_ != nullptr);
    BeginNestedMessage(parts_, contentType_);
}

DataReceiver& MastheadPartLocator::Header(std::uint64_t, TextRange name) {
    if (TextEquals(name, "content-type"))
        return fields_;
    if (TextEquals(name, "content-id")) {
        contentIdFiller_.Aim(parts_.Last().contentIdWindow, Ascii::CaseLoweringFilter::Instance);
        return contentIdFiller_;
    }
    return IgnoreDataReceiver::Instance();
}

LineReceiver& MastheadPartLocator::Body(std::uint64_t offset) {
    Part& part = parts_.Last();
    part.contentType = contentType_.Identifier();
    if (part.contentType == ContentType::MultipartSigned)
        return part.stages.ReadSignedContent(contentType_.Boundary(), *this);
    part.bodyStart = offset;
    if (part.contentType == ContentType::TextPlain) {
        TextSlot(part, part.textTarget);
        if (part.textTarget != nullptr)
            return part.text;
    }
    return IgnoreLineReceiver::Instance();
}

void MastheadPartLocator::End(std::uint64_t offset) {
    Part& part = parts_.Last();
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
    if (offset > largest || part.bodyStart > largest)
        throw RequiredValueWouldOverflow();
    const std::uint64_t location = offset << 32 | part.bodyStart;
    if (part.contentType == ContentType::TextPlain) {
        std::string* textTarget = nullptr;
        TextSlot(part, textTarget) = location;
        if (textTarget != nullptr)
            textTarget->swap(part.text.text);
    } else if (part.contentType == ContentType::ImageXBmp) {
        locations_->image = location;
    }
    parts_.RemoveLast();
}

std::uint64_t& MastheadPartLocator::TextSlot(const Part& part, std::string*& textTarget) const {
    const TextRange contentId(part.contentId, part.contentIdWindow.position);
    if (TextEquals(contentId, "operator-list")) {
        textTarget = texts_.operatorList;
        return locations_->operatorList;
    }
    if (TextEquals(contentId, "encryption-certificate")) {
        textTarget = nullptr;
        return locations_->encryptionCertificate;
    }
    textTarget = texts_.mainText;
    return locations_->mainText;
}
