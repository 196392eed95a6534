#include "win32/internal/SignalWatcher.h"

#include "win32/internal/SignalRelay.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace win32::detail {

// What the thread owns: it may outlive the watcher by the delivery that destroyed it.
struct SignalWatcher::Watched {
    SignalRelay relay;
    std::function<void(int)> deliver;
    int stop = -1; // the thread's end of the stop pipe

    Watched(std::initializer_list<int> signals, std::function<void(int)> delivery)
        : relay(signals), deliver(std::move(delivery)) {}
    ~Watched() {
        if (stop >= 0)
            ::close(stop);
    }

    // Ends when the other end of `stop` is closed.
    void Watch() {
        for (;;) {
            pollfd watched[] = {{relay.Descriptor(), POLLIN, 0}, {stop, POLLIN, 0}};
            if ((::poll(watched, 2, -1) < 0 && errno != EINTR) || watched[1].revents)
                return;
            while (const int signal = relay.Take())
                deliver(signal);
        }
    }
};

SignalWatcher::SignalWatcher(std::initializer_list<int> signals, std::function<void(int)> deliver) {
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0)
        return;
    auto watched = std::make_unique<Watched>(signals, std::move(deliver));
    watched->stop = stop[0];
    try {
        thread_ = std::thread([watched = std::move(watched)] { watched->Watch(); });
        stop_ = stop[1];
    } catch (const std::system_error&) {
        // The relay went with the function that did not run.
        ::close(stop[1]);
    }
}

SignalWatcher::~SignalWatcher() {
    if (!Started())
        return;
    ::close(stop_);
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

} // namespace win32::detail
