// Runs a piece of code in a child process that this process traces, as a debugger would, with
// the child's standard error captured.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

struct TracedRun {
    bool permitted = false; // false when this machine does not allow tracing
    int exitCode = -1;      // what `body` returned
    int processId = 0;      // the child's, which is also its one thread's id
    std::string standardError;
};

TracedRun RunTracedChild(const std::function<int()>& body);

} // namespace testing_support
