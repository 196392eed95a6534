#include "win32/ProcessSignals.h"

#include "win32/internal/SignalWatcher.h"

#include <csignal>

namespace win32 {

namespace {

const char* SignalName(int signal) {
    switch (signal) {
    case SIGHUP:
        return "SIGHUP";
    case SIGUSR1:
        return "SIGUSR1";
    default:
        return "SIGUSR2";
    }
}

} // namespace

void IgnoreWriteSignals() {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    for (const int signal : {SIGPIPE, SIGXFSZ})
        ::sigaction(signal, &ignored, nullptr);
}

OperatorSignalScope::OperatorSignalScope(Notice notice)
    : watcher_(std::make_unique<detail::SignalWatcher>(
          std::initializer_list<int>{SIGHUP, SIGUSR1, SIGUSR2},
          [notice](int signal) { notice(SignalName(signal)); })) {}

OperatorSignalScope::~OperatorSignalScope() = default;

} // namespace win32
