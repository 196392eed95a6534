// The shape of every libuv callback of the supervisor and its child: the handle's user data
// names the owner, or is null once a close has cleared it (a callback that libuv delivers late
// then does nothing); no exception may cross back into libuv, so whatever the work throws is
// logged at "critical" after the callback's warning text.
#pragma once

#include "service/CriticalLog.h"

template <typename Owner, typename Handle, typename Work>
void RunGuardedCallback(Handle* handle, TextRange warning, Work work) noexcept {
    auto* owner = static_cast<Owner*>(handle->data);
    if (!owner)
        return;
    try {
        work(*owner);
    } catch (...) {
        LogCriticalException(warning);
    }
}
