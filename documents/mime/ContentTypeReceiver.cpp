#include "documents/mime/ContentTypeReceiver.h"

#include "documents/mime/ContentTypeRegistry.h"
#include "documents/mime/InvalidMIMEData.h"
#include "foundation/core/AsciiCase.h"
#include "foundation/streams/IgnoreDataReceiver.h"

#include <string_view>

namespace {

constexpr CharacterSet ContentTypeSpecials("/=");

} // namespace

ContentTypeReceiver::ContentTypeReceiver() noexcept {
    hashAlgorithms_.SetTarget(micalg_);
}

void ContentTypeReceiver::Reset(std::int32_t defaultIdentifier) noexcept {
    token_.Clear();
    boundary_.Clear();
    type_.Clear();
    charset_.Clear();
    protocol_.Clear();
    micalg_.clear();
    lastSpecial_ = ' ';
    identifier_ = defaultIdentifier;
    typeNumber_ = defaultIdentifier >> 12;
}

DataReceiver& ContentTypeReceiver::Parameter(TextRange name) {
    const std::string_view text = name.View();
    if (text == "boundary")
        return Fill(boundary_.window, DataFilter::PassThrough());
    if (text == "type")
        return Fill(type_.window, DataFilter::PassThrough());
    if (text == "protocol")
        return Fill(protocol_.window, DataFilter::PassThrough());
    if (text == "charset")
        return Fill(charset_.window, Ascii::CaseLoweringFilter::Instance);
    if (text == "micalg")
        return hashAlgorithms_;
    return IgnoreDataReceiver::Instance();
}

void ContentTypeReceiver::Start() {
    Reset(ContentType::TextPlain);
}

void ContentTypeReceiver::Special(char byte) {
    SettleToken();
    lastSpecial_ = byte;
}

DataReceiver& ContentTypeReceiver::Atom() {
    switch (lastSpecial_) {
    case ' ':
    case '/':
    case ';':
        return Fill(token_.window, Ascii::CaseLoweringFilter::Instance);
    case '=':
        return Parameter(token_.window.Done());
    default:
        throw InvalidMIMEData();
    }
}

void ContentTypeReceiver::End() {
    SettleToken();
}

const CharacterSet& ContentTypeReceiver::ExtraSpecials() const noexcept {
    return ContentTypeSpecials;
}

void ContentTypeReceiver::SettleToken() {
    switch (lastSpecial_) {
    case ' ':
        typeNumber_ = ContentType::TopLevelTypeNumber(token_.window.Done());
        break;
    case '/':
        identifier_ = ContentType::Identifier(typeNumber_, token_.window.Done());
        break;
    case ';':
    case '=':
        break;
    default:
        throw InvalidMIMEData();
    }
}

DataReceiver& ContentTypeReceiver::Fill(ByteWindow& window, DataFilter& filter) noexcept {
    filler_.Aim(window, filter);
    return filler_;
}
