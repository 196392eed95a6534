// The receiver of one MIME message: its header fields, with lower-cased names, and its body
// lines. Every call carries the stream offset it refers to, so a reader can find a field or the
// body again in the data.
#pragma once

#include "documents/mime/IgnoreLineReceiver.h"
#include "foundation/core/TextRange.h"
#include "foundation/streams/DataReceiver.h"
#include "foundation/streams/IgnoreDataReceiver.h"
#include "foundation/streams/LineReceiver.h"

#include <cstdint>

class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    // Where the message begins.
    virtual void Start(std::uint64_t offset) { static_cast<void>(offset); }
    // A field begins: `offset` is where its line begins, `name` its name lower-cased and cut at
    // 48 bytes. Returns the receiver that takes its value, unfolded and without leading blanks.
    virtual DataReceiver& Header(std::uint64_t offset, TextRange name) {
        static_cast<void>(offset);
        static_cast<void>(name);
        return IgnoreDataReceiver::Instance();
    }
    // The field's text ends at `offset`, before its last line break; once per field.
    virtual void FieldEnd(std::uint64_t offset) { static_cast<void>(offset); }
    // The body begins at `offset`. Returns the receiver of its lines.
    virtual LineReceiver& Body(std::uint64_t offset) {
        static_cast<void>(offset);
        return IgnoreLineReceiver::Instance();
    }
    // Where the message ends.
    virtual void End(std::uint64_t offset) { static_cast<void>(offset); }
};
