// Records a response into an HTTPResponse (status, headers, body text) while passing every
// event on to a next receiver. One response at a time; Status starts the next.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/streams/DataTee.h"
#include "http/HTTPResponse.h"
#include "http/HTTPResponseReceiver.h"

class HTTPResponseMaker : public HTTPResponseReceiver {
public:
    HTTPResponseMaker() noexcept = default;
    HTTPResponseMaker(const HTTPResponseMaker&) = delete;
    HTTPResponseMaker& operator=(const HTTPResponseMaker&) = delete;

    // The record must be set before the first event. Returns the maker.
    HTTPResponseReceiver& SetTargets(HTTPResponseReceiver& next, HTTPResponse& response) noexcept;

    void Status(std::uint32_t statusCode, TextRange reasonPhrase) override;
    DataReceiver& Header(TextRange name) override;
    void EndOfHeader() override;
    DataReceiver& Body() override;
    void End() override;

private:
    // Collects a stream into a text; Start empties it.
    class TextCollector : public DataReceiver {
    public:
        explicit TextCollector(AutoUString<UTF8>& text) noexcept : text_(text) {}
        void Start() override { text_.Clear(); }
        void Receive(TextRange bytes) override { text_.Append(bytes); }

    private:
        AutoUString<UTF8>& text_;
    };

    HTTPResponseReceiver* next_ = &NullHTTPResponseReceiver::Instance();
    HTTPResponse* response_ = nullptr;
    AutoUString<UTF8> name_;
    AutoUString<UTF8> value_;
    AutoUString<UTF8> body_;
    TextCollector valueCollector_{value_};
    TextCollector bodyCollector_{body_};
    DataTee<2> tee_{{&valueCollector_, &IgnoreDataReceiver::Instance()}};
};
