// Records a response into an HTTPResponse (status, headers, body text) while passing every
// event on to a next receiver. One response at a time; Status starts the next. Also
// HTTPResponseTooLarge.
//
// The body is held in memory, so it is bounded: a server that never stops sending (or sends
// more than any answer recorded this way can be) ends the transfer with HTTPResponseTooLarge
// instead of taking the process's memory. Bodies of any size stream through a receiver of
// their own (HTTP200ResponseReceiver), never through this one.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/ExceptionPL.h"
#include "foundation/streams/DataTee.h"
#include "http/HTTPResponse.h"
#include "http/HTTPResponseReceiver.h"

#include <cstddef>
#include <cstdint>

// "HTTP response body over {limit} bytes".
class HTTPResponseTooLarge : public ExceptionPL {
public:
    explicit HTTPResponseTooLarge(std::size_t limit);
};

class HTTPResponseMaker : public HTTPResponseReceiver {
public:
    // Far above the answers recorded this way (JSON of a site list or manifest, a short text).
    static constexpr std::size_t DefaultBodyLimit = 16 << 20;

    explicit HTTPResponseMaker(std::size_t bodyLimit = DefaultBodyLimit) noexcept
        : bodyCollector_(body_, bodyLimit) {}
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
    // Collects a stream into a text of at most `limit` bytes; Start empties it.
    class TextCollector : public DataReceiver {
    public:
        TextCollector(AutoUString<UTF8>& text, std::size_t limit) noexcept
            : text_(text), limit_(limit) {}
        void Start() override { text_.Clear(); }
        void Receive(TextRange bytes) override;

    private:
        AutoUString<UTF8>& text_;
        std::size_t limit_;
    };

    HTTPResponseReceiver* next_ = &NullHTTPResponseReceiver::Instance();
    HTTPResponse* response_ = nullptr;
    AutoUString<UTF8> name_;
    AutoUString<UTF8> value_;
    AutoUString<UTF8> body_;
    // Header values are bounded by the sender, which takes no longer header lines.
    TextCollector valueCollector_{value_, SIZE_MAX};
    TextCollector bodyCollector_;
    DataTee<2> tee_{{&valueCollector_, &IgnoreDataReceiver::Instance()}};
};
