// Takes the header fields of a masthead message, one at a time: the value of a field must have
// ended before the next field is asked for, as the MIME layer guarantees.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/DataReceiver.h"

class MastheadHeaderReceiver {
public:
    virtual ~MastheadHeaderReceiver() = default;
    // Empties every field.
    virtual void Reset() = 0;
    // The receiver of the value of the field with this (lower-cased) name.
    virtual DataReceiver& Header(TextRange name) = 0;
};
