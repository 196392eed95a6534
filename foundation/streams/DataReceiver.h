// The push side of every stream: Start, any number of Receive calls (empty ranges allowed),
// End. Start may follow End to begin another stream; receivers reset their state in Start.
#pragma once

#include "foundation/core/TextRange.h"
#include "foundation/streams/DataWriter.h"

class DataReceiver : public DataWriter {
public:
    // Writing to a receiver is receiving the same bytes.
    void Write(TextRange bytes) override { Receive(bytes); }
    virtual ~DataReceiver() = default;
    virtual void Start() {}
    virtual void Receive(TextRange bytes) = 0;
    virtual void End() {}

    // Start, Receive(bytes), End.
    static void ReceiveAll(DataReceiver& receiver, TextRange bytes) {
        receiver.Start();
        receiver.Receive(bytes);
        receiver.End();
    }
};
