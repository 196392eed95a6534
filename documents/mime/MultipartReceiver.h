// The receiver of the parts of a multipart body, as MultipartMaker delivers them: one line
// receiver per part, asked for where the part begins.
#pragma once

#include "documents/mime/IgnoreLineReceiver.h"
#include "foundation/streams/LineReceiver.h"

#include <cstdint>

class MultipartReceiver {
public:
    virtual ~MultipartReceiver() = default;
    virtual void Start() {}
    // A part begins at `offset`, just after its delimiter line. Returns the receiver of its
    // lines, which is Started there and Ended where the part ends.
    virtual LineReceiver& Part(std::uint64_t offset) {
        static_cast<void>(offset);
        return IgnoreLineReceiver::Instance();
    }
    // The part ends at `offset`, where the line break before the next delimiter begins.
    virtual void EndPart(std::uint64_t offset) { static_cast<void>(offset); }
    virtual void End(std::uint64_t offset) { static_cast<void>(offset); }
};
