// The pull side of every stream. ReadSome delivers whatever is available (possibly nothing);
// Read fills the whole range or throws NoMoreData. A reader overrides AtEnd or HasMore (each
// is by default the other's negation).
#pragma once

#include "foundation/streams/ByteWindow.h"

#include <span>

class DataReceiver;

class DataReader {
public:
    virtual ~DataReader() = default;
    // Goes back to the first byte.
    virtual void Rewind() = 0;
    virtual bool AtEnd() { return !HasMore(); }
    virtual bool HasMore() { return !AtEnd(); }
    virtual void Read(std::span<char> bytes);
    virtual void ReadSome(ByteWindow& window) = 0;

    // Streams everything the reader has into the receiver through a 4096-byte local buffer.
    static void SendTo(DataReader& reader, DataReceiver& receiver);
};
