// Internal to the stand-in: signals turned into bytes on a pipe, so that an ordinary thread waits
// for them with poll and runs the code they call for, instead of a signal handler.
#pragma once

#include <csignal>
#include <initializer_list>
#include <vector>

namespace win32::detail {

class SignalRelay {
public:
    // Takes over the signals (only one relay per signal at a time) until destroyed.
    explicit SignalRelay(std::initializer_list<int> signals);
    ~SignalRelay();
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    // Readable while a relayed signal waits to be taken.
    int Descriptor() const { return pipe_[0]; }
    // The next signal that arrived, 0 when none waits.
    int Take();

private:
    int pipe_[2] = {-1, -1};
    std::vector<std::pair<int, struct sigaction>> previous_;
};

} // namespace win32::detail
