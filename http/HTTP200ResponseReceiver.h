// Takes only a 200 response: its body goes to one target, any other status ends the transfer
// with UnexpectedHTTPResponse before a byte of its body is taken. Header values are dropped.
#pragma once

#include "http/HTTPResponseReceiver.h"
#include "http/UnexpectedHTTPResponse.h"

class HTTP200ResponseReceiver : public HTTPResponseReceiver {
public:
    explicit HTTP200ResponseReceiver(DataReceiver& body) noexcept : body_(body) {}

    void Status(std::uint32_t statusCode, TextRange reasonPhrase) override {
        if (statusCode != 200)
            throw UnexpectedHTTPResponse(statusCode, reasonPhrase);
    }
    DataReceiver& Body() override { return body_; }

private:
    DataReceiver& body_;
};
