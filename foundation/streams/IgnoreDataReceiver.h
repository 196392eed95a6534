// Drops everything; the default receiver for unwanted values and bodies.
#pragma once

#include "foundation/streams/DataReceiver.h"

class IgnoreDataReceiver : public DataReceiver {
public:
    void Receive(TextRange) override {}
    // Stateless, so one instance serves every thread.
    static IgnoreDataReceiver& Instance() noexcept {
        static IgnoreDataReceiver instance;
        return instance;
    }
};
