#include "win32/internal/SignalRelay.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace win32::detail {

namespace {

std::atomic<int> relayPipe[NSIG];

void Relay(int signal) {
    const int savedErrno = errno;
    const int fd = relayPipe[signal].load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe drops the signal: enough of the same kind are waiting already.
        [[maybe_unused]] ssize_t ignored = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

SignalRelay::SignalRelay(std::initializer_list<int> signals) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        pipe_[0] = pipe_[1] = -1;
    struct sigaction action {};
    action.sa_handler = Relay;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : signals) {
        relayPipe[signal].store(pipe_[1], std::memory_order_relaxed);
        struct sigaction old {};
        if (::sigaction(signal, &action, &old) == 0)
            previous_.emplace_back(signal, old);
    }
}

SignalRelay::~SignalRelay() {
    for (const auto& [signal, old] : previous_) {
        ::sigaction(signal, &old, nullptr);
        relayPipe[signal].store(-1, std::memory_order_relaxed);
    }
    for (int fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
    }
}

int SignalRelay::Take() {
    unsigned char number = 0;
    return ::read(pipe_[0], &number, 1) == 1 ? number : 0;
}

} // namespace win32::detail
