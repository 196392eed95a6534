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

// A system call of the traced child as it returns.
struct SystemCallExit {
    int processId;
    long number; // as in <sys/syscall.h>
    long arguments[6];
    long result; // a failure is the negated errno
    // A NUL-terminated text at an address of the child's, such as a path argument.
    std::string TextAt(long address) const;
};

// As RunTracedChild, stopping the child as each of its system calls returns and handing that
// to `onExit` (in this process) before the child goes on: for making the file system change at
// one exact step of the child's work. Not permitted where system calls cannot be traced this way
// (another architecture than x86-64, or no tracing).
TracedRun RunTracedChild(const std::function<int()>& body,
                         const std::function<void(const SystemCallExit&)>& onExit);

} // namespace testing_support
