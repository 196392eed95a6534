#include "documents/mime/SignatureMaker.h"

#include "documents/mime/ContentTypeRegistry.h"

#include <string_view>

namespace {

// Quoted-printable hard line breaks stand for the canonical line end.
constexpr char CanonicalLineEnd[] = "\r\n";

} // namespace

SignatureMaker::SignatureMaker() noexcept {
    encodingFiller_.Aim(encodingWindow_, DataFilter::PassThrough());
    base64_.SetTarget(signature_);
    quotedPrintable_.SetTarget(flattener_);
}

void SignatureMaker::Start(std::uint64_t) {
    contentType_.Reset(ContentType::TextPlain);
    encodingWindow_.position = encodingWindow_.origin;
}

DataReceiver& SignatureMaker::Header(std::uint64_t, TextRange name) {
    const std::string_view text = name.View();
    if (text == "content-type")
        return fields_;
    if (text == "content-transfer-encoding")
        return encodingFiller_;
    return IgnoreDataReceiver::Instance();
}

LineReceiver& SignatureMaker::Body(std::uint64_t) {
    if (contentType_.Identifier() != ContentType::ApplicationPKCS7Signature)
        return IgnoreLineReceiver::Instance();
    std::string_view encoding = encodingWindow_.Done().View();
    // A value folded or written with blanks after it ("base64 ") is still the same encoding.
    while (!encoding.empty() && (encoding.back() == ' ' || encoding.back() == '\t'))
        encoding.remove_suffix(1);
    if (encoding == "base64")
        return base64_;
    if (encoding == "quoted-printable") {
        flattener_.SetTarget(CanonicalLineEnd, signature_);
        return quotedPrintable_;
    }
    // Binary DER holds CR and LF bytes of its own: joining its lines with anything but the line
    // ends it came with would change the signature.
    flattener_.SetTargetKeepingLineEnds(signature_);
    return flattener_;
}
