// What lets the service's stop reach a request to the root server: the interruptor of every
// request the service makes, which throws StopRequest once the stop event is set. The request
// consults it at each of its steps, so a stop ends a request within a moment, however slowly the
// server sends.
#pragma once

#include "foundation/threads/Event.h"
#include "http/HTTPRequestSettings.h"

class StopEventInterruptor : public Interruptor {
public:
    // The event is borrowed and must outlive the interruptor.
    explicit StopEventInterruptor(Event& stopEvent) noexcept : stopEvent_(stopEvent) {}

    // Throws StopRequest once the stop event is set.
    void Check() override;

private:
    Event& stopEvent_;
};
