// A manual-reset event: set, it stays set (and releases every waiter) until reset.
#pragma once

#include "foundation/time/Duration.h"
#include "win32/Types.h"

class Event {
public:
    Event(); // not set
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event is set, false when the time passed first.
    bool Wait(Duration timeout);
    void Close() noexcept;

    win32::HANDLE Handle() const noexcept { return handle_; }

private:
    win32::HANDLE handle_;
};

// Waits until either event is set: the first one when both are, null when the time passed.
Event* WaitForEitherEvent(Event& first, Event& second, Duration timeout);

void CloseHandleIfValid(win32::HANDLE handle) noexcept;
