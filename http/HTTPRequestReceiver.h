// Builds one request: Begin, then each header (Header, its value written into the returned
// receiver, AddHeader), then Body or BodyWithType once, whose receiver takes exactly that many
// body bytes, then End. This base takes every call and drops what it is given.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/IgnoreDataReceiver.h"

#include <cstdint>

inline constexpr char DefaultHTTPBodyType[] = "application/octet-stream";

class HTTPRequestReceiver {
public:
    virtual ~HTTPRequestReceiver() = default;
    virtual void Begin(TextRange method, TextRange url) {
        static_cast<void>(method);
        static_cast<void>(url);
    }
    virtual DataReceiver& Header(TextRange name) {
        static_cast<void>(name);
        return IgnoreDataReceiver::Instance();
    }
    virtual void AddHeader() {}
    virtual DataReceiver& Body(std::int64_t length) {
        static_cast<void>(length);
        return IgnoreDataReceiver::Instance();
    }
    virtual DataReceiver& BodyWithType(std::int64_t length, TextRange contentType) {
        static_cast<void>(length);
        static_cast<void>(contentType);
        return IgnoreDataReceiver::Instance();
    }
    virtual void End() {}

    // Header(name), the value whole, AddHeader.
    void AddHeaderText(TextRange name, TextRange value) {
        DataReceiver::ReceiveAll(Header(name), value);
        AddHeader();
    }
};
