// The receiver of a masthead's relevance clause beside its header field; this program evaluates
// no clause, so it takes the value and does nothing with it.
#pragma once

#include "foundation/streams/DataReceiver.h"

class GuardReceiverBase : public DataReceiver {
public:
    void Receive(TextRange bytes) override { static_cast<void>(bytes); }
};
