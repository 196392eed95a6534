// For tests that start detached processes (services the service manager starts): while an
// object lives, the orphans of the processes this test starts become its children instead of
// the system's, so that the test can wait for them; when it is destroyed, every child still
// there is killed and reaped, so no test leaves a process behind.
#pragma once

#include <chrono>

namespace testing_support {

class AdoptedProcesses {
public:
    AdoptedProcesses();
    ~AdoptedProcesses();
    AdoptedProcesses(const AdoptedProcesses&) = delete;
    AdoptedProcesses& operator=(const AdoptedProcesses&) = delete;

    // Waits until the child `processId` has ended and reaps it; false when it still runs at the
    // end of the time.
    static bool WaitForExit(int processId,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

} // namespace testing_support
