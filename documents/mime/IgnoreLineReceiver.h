// Drops every line; the receiver for parts and bodies that nobody reads.
#pragma once

#include "foundation/streams/LineReceiver.h"

class IgnoreLineReceiver : public LineReceiver {
public:
    // Stateless, so one instance serves every thread.
    static IgnoreLineReceiver& Instance() noexcept {
        static IgnoreLineReceiver instance;
        return instance;
    }
};
