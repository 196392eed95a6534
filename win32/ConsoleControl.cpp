#include "win32/ConsoleControl.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/internal/SignalWatcher.h"

#include <algorithm>
#include <csignal>
#include <memory>
#include <mutex>
#include <vector>

namespace win32 {

namespace {

// The watcher exists while at least one handler is added.
struct ConsoleControl {
    std::mutex changing; // one add or remove at a time
    std::mutex lock;     // guards `handlers`
    std::vector<PHANDLER_ROUTINE> handlers;
    std::unique_ptr<detail::SignalWatcher> watcher;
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

// The terminal's Ctrl-C is SIGINT; its Ctrl-\ (SIGQUIT) and a stop asked for with SIGTERM are
// Ctrl-Break.
DWORD EventOf(int signal) {
    return signal == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
}

void Deliver(ConsoleControl& console, int signal) {
    std::vector<PHANDLER_ROUTINE> handlers;
    {
        std::lock_guard hold(console.lock);
        handlers = console.handlers;
    }
    for (auto handler = handlers.rbegin(); handler != handlers.rend(); ++handler) {
        if ((*handler)(EventOf(signal)))
            return;
    }
    // Nobody handled it: the signal does what it does without handlers.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

BOOL Add(ConsoleControl& console, PHANDLER_ROUTINE handler) {
    if (!console.watcher) {
        auto watcher = std::make_unique<detail::SignalWatcher>(
            std::initializer_list<int>{SIGINT, SIGTERM, SIGQUIT},
            [&console](int signal) { Deliver(console, signal); });
        if (!watcher->Started())
            return Fail(ERROR_NO_SYSTEM_RESOURCES);
        console.watcher = std::move(watcher);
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
    console.watcher.reset();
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
