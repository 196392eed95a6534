// The signals of a Linux process that a Windows process never gets, met as a Windows program
// meets what stands for them there.
#pragma once

#include <memory>

namespace win32 {

namespace detail {
class SignalWatcher;
}

// From the call on, for the whole process: a write into a pipe that nobody reads any more
// (SIGPIPE) or beyond the file-size limit (SIGXFSZ, `ulimit -f`) fails with an error, as a
// Windows write does (109 for the pipe, 112 as for a full disk), and ends nothing. Programs call
// it first thing in main. The programs they start begin with the default handling all the same.
void IgnoreWriteSignals();

// While it lives, SIGHUP, SIGUSR1 and SIGUSR2, which operators and their tools send to daemons
// (a log rotation sends SIGHUP) and which by default end a process, end nothing: each reaches
// `notice` with its name ("SIGHUP"), on a thread of its own. One scope at a time; one that could
// not take the signals over (no thread to spare) leaves them as they were.
class OperatorSignalScope {
public:
    using Notice = void (*)(const char* signalName);
    explicit OperatorSignalScope(Notice notice);
    ~OperatorSignalScope();
    OperatorSignalScope(const OperatorSignalScope&) = delete;
    OperatorSignalScope& operator=(const OperatorSignalScope&) = delete;

private:
    std::unique_ptr<detail::SignalWatcher> watcher_;
};

} // namespace win32
