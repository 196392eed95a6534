// Takes one response: Status, then per header field Header (its value written into the returned
// receiver) and EndOfHeader, then the body through Body's receiver, then End. This base takes
// every call and drops what it is given.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/IgnoreDataReceiver.h"

#include <cstdint>

class HTTPResponseReceiver {
public:
    virtual ~HTTPResponseReceiver() = default;
    virtual void Status(std::uint32_t statusCode, TextRange reasonPhrase) {
        static_cast<void>(statusCode);
        static_cast<void>(reasonPhrase);
    }
    virtual DataReceiver& Header(TextRange name) {
        static_cast<void>(name);
        return IgnoreDataReceiver::Instance();
    }
    virtual void EndOfHeader() {}
    virtual DataReceiver& Body() { return IgnoreDataReceiver::Instance(); }
    virtual void End() {}
};

// The base, shared: a receiver for responses nobody looks at.
class NullHTTPResponseReceiver {
public:
    static HTTPResponseReceiver& Instance() noexcept {
        static HTTPResponseReceiver instance;
        return instance;
    }
};
