// The consumer of a structured header field value (RFC 822 words, quoted strings, comments,
// domain literals and special characters) as StructuredFieldMaker tokenizes it. Each token comes
// to the receiver the matching call returns, framed by Start and End.
#pragma once

#include "foundation/encoders/CharacterSet.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/IgnoreDataReceiver.h"

class StructuredFieldReceiver {
public:
    virtual ~StructuredFieldReceiver() = default;
    virtual void Start() {}
    // A special character between tokens, or one of ExtraSpecials.
    virtual void Special(char byte) { static_cast<void>(byte); }
    virtual DataReceiver& Atom() { return IgnoreDataReceiver::Instance(); }
    // The text inside the quotes, escapes resolved.
    virtual DataReceiver& QuotedString() { return Atom(); }
    // The text inside the brackets, escapes resolved.
    virtual DataReceiver& DomainLiteral() { return IgnoreDataReceiver::Instance(); }
    // The text inside the outer parentheses, inner ones kept.
    virtual DataReceiver& Comment() { return IgnoreDataReceiver::Instance(); }
    virtual void End() {}

    // Bytes that end an atom and count as specials for this kind of field ("/" and "=" in a
    // Content-Type); none by default.
    virtual const CharacterSet& ExtraSpecials() const noexcept {
        static constexpr CharacterSet none;
        return none;
    }
};
