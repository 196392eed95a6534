#include "win32/ConsoleControl.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/internal/SignalRelay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

// The watcher thread and the relay exist while at least one handler is added.
struct ConsoleControl {
    std::mutex changing; // one add or remove at a time
    std::mutex lock;     // guards `handlers`
    std::vector<PHANDLER_ROUTINE> handlers;
    std::shared_ptr<detail::SignalRelay> relay; // shared with the watcher
    int stop[2] = {-1, -1};
    std::thread watcher;
};

// Never destroyed: a watcher may still run while the process exits.
ConsoleControl& Console() {
    static ConsoleControl* console = new ConsoleControl;
    return *console;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

void Deliver(ConsoleControl& console, int signal) {
    std::vector<PHANDLER_ROUTINE> handlers;
    {
        std::lock_guard hold(console.lock);
        handlers = console.handlers;
    }
    const DWORD event = signal == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    for (auto handler = handlers.rbegin(); handler != handlers.rend(); ++handler) {
        if ((*handler)(event))
            return;
    }
    // Nobody handled it: the signal does what it does without handlers.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

// Ends when the other end of `stop` is closed.
void Watch(ConsoleControl& console, std::shared_ptr<detail::SignalRelay> relay, int stop) {
    for (;;) {
        pollfd watched[] = {{relay->Descriptor(), POLLIN, 0}, {stop, POLLIN, 0}};
        if ((::poll(watched, 2, -1) < 0 && errno != EINTR) || watched[1].revents)
            break;
        while (const int signal = relay->Take())
            Deliver(console, signal);
    }
    ::close(stop);
}

BOOL Add(ConsoleControl& console, PHANDLER_ROUTINE handler) {
    if (!console.relay) {
        if (::pipe2(console.stop, O_CLOEXEC) != 0)
            return Fail(ERROR_NO_SYSTEM_RESOURCES);
        console.relay =
            std::make_shared<detail::SignalRelay>(std::initializer_list<int>{SIGINT, SIGTERM});
        console.watcher = std::thread(Watch, std::ref(console), console.relay, console.stop[0]);
    }
    std::lock_guard hold(console.lock);
    console.handlers.push_back(handler);
    return TRUE;
}

BOOL Remove(ConsoleControl& console, PHANDLER_ROUTINE handler) {
    {
        std::lock_guard hold(console.lock);
        auto found = std::find(console.handlers.rbegin(), console.handlers.rend(), handler);
        if (found == console.handlers.rend())
            return Fail(ERROR_INVALID_PARAMETER);
        console.handlers.erase(std::next(found).base());
        if (!console.handlers.empty())
            return TRUE;
    }
    ::close(console.stop[1]);
    console.stop[0] = console.stop[1] = -1;
    // A handler that removes itself runs on the watcher, which cannot wait for itself; the
    // relay then goes with the watcher.
    if (console.watcher.get_id() == std::this_thread::get_id())
        console.watcher.detach();
    else
        console.watcher.join();
    console.relay.reset();
    return TRUE;
}

} // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    if (DWORD injected = TakeInjectedFailure("SetConsoleCtrlHandler"))
        return Fail(injected);
    if (!handler)
        return Fail(ERROR_INVALID_PARAMETER);
    ConsoleControl& console = Console();
    std::lock_guard changing(console.changing);
    return add ? Add(console, handler) : Remove(console, handler);
}

} // namespace win32
