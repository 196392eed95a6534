#include "service/StopEventInterruptor.h"

#include "foundation/streams/StopRequest.h"

void StopEventInterruptor::Check() {
    if (stopEvent_.Wait(0))
        throw StopRequest();
}
