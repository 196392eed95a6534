// Holds a process at its end, as a debugger can: once it is killed (or ends), it stops before it
// releases anything it holds (its files, its ports) and before its parent can see that it ended,
// until the hold is released (ProcessState.h shows it as 't'). For tests of what waits for a
// process's end. A process of its own traces the held one, so that the parent's waits in this
// process never see the trace.
#pragma once

#include <chrono>

namespace testing_support {

class HeldExit {
public:
    // Attaches to `processId`, a thread group's leader.
    explicit HeldExit(int processId);
    // Releases the process and ends the tracing process.
    ~HeldExit();
    HeldExit(const HeldExit&) = delete;
    HeldExit& operator=(const HeldExit&) = delete;

    // False when this machine does not let the process be traced.
    bool Permitted() const { return permitted_; }
    // Waits until the process is held at its end; false when the time ran out first.
    bool WaitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Lets the process end; also when it is not held yet, it will not be.
    void Release();

private:
    int tracer_ = -1;
    int report_ = -1;  // read: 'A' attached, 'H' held
    int release_ = -1; // closing it releases
    bool permitted_ = false;
    bool held_ = false;
};

} // namespace testing_support
