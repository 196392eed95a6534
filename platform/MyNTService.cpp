#include "platform/MyNTService.h"

#include "platform/CrashDump.h"

namespace {

constexpr std::uint32_t runningWaitHint = 3000;
constexpr std::uint32_t stopWaitHint = 30000;

// The callback under the crash-dump guard; what it throws has been dumped and stops here.
void CallGuarded(MyNTService::Callback callback) noexcept {
    try {
        RunUnderCrashDumpGuard(callback);
    } catch (...) {
    }
}

} // namespace

MyNTService::MyNTService(const char16_t* serviceName, const char16_t* displayName, Callback run,
                         Callback stop)
    : CNTService(serviceName, displayName), run_(run), stop_(stop) {}

void MyNTService::Run(int, const char16_t* const*) {
    SetStatus(win32::SERVICE_RUNNING, runningWaitHint, 0);
    CallGuarded(run_);
}

void MyNTService::Stop() {
    SetStatus(win32::SERVICE_STOP_PENDING, stopWaitHint, 0);
    CallGuarded(stop_);
}
