// Internal to the stand-in: a thread that waits for relayed signals (SignalRelay.h) and runs what
// each calls for, outside any signal handler.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>

namespace win32::detail {

class SignalWatcher {
public:
    // Takes over the signals and starts the thread, which calls `deliver` with each signal that
    // arrives, in order. Check Started: without a pipe or a thread nothing was taken over.
    SignalWatcher(std::initializer_list<int> signals, std::function<void(int)> deliver);
    // Ends the thread, then gives the signals back their former handling. Called by a delivery
    // (on the thread itself), it returns at once, and the thread ends after that delivery.
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    bool Started() const { return thread_.joinable(); }

private:
    struct Watched;
    int stop_ = -1; // closed to end the thread
    std::thread thread_;
};

} // namespace win32::detail
