#include "http/HTTPResponseMaker.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/encoders/Numerals.h"

HTTPResponseTooLarge::HTTPResponseTooLarge(std::size_t limit)
    : ExceptionPL(
          ExpandTemplate1("HTTP response body over {limit} bytes", FormatUInt64(limit).Text())) {}

void HTTPResponseMaker::TextCollector::Receive(TextRange bytes) {
    if (bytes.Length() > limit_ - text_.Length())
        throw HTTPResponseTooLarge(limit_);
    text_.Append(bytes);
}

HTTPResponseReceiver& HTTPResponseMaker::SetTargets(HTTPResponseReceiver& next,
                                                    HTTPResponse& response) noexcept {
    next_ = &next;
    response_ = &response;
    return *this;
}

void HTTPResponseMaker::Status(std::uint32_t statusCode, TextRange reasonPhrase) {
    name_.Clear();
    value_.Clear();
    body_.Clear();
    response_->statusCode = static_cast<std::int32_t>(statusCode);
    response_->text = reasonPhrase;
    next_->Status(statusCode, reasonPhrase);
}

DataReceiver& HTTPResponseMaker::Header(TextRange name) {
    name_ = name;
    tee_ = DataTee<2>({&valueCollector_, &next_->Header(name)});
    return tee_;
}

void HTTPResponseMaker::EndOfHeader() {
    response_->headers.Add(name_, value_);
    next_->EndOfHeader();
    name_.Clear();
    value_.Clear();
}

DataReceiver& HTTPResponseMaker::Body() {
    tee_ = DataTee<2>({&bodyCollector_, &next_->Body()});
    return tee_;
}

void HTTPResponseMaker::End() {
    response_->text = std::move(body_);
    body_.Clear();
    next_->End();
}
