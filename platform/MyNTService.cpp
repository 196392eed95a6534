#include "platform/MyNTService.h"

#include "foundation/core/DescribeCurrentException.h"
#include "foundation/core/Transcoding.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "platform/CrashDump.h"
#include "win32/Process.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr std::uint32_t runningWaitHint = 3000;
constexpr std::uint32_t stopWaitHint = 30000;
constexpr char critical[] = "critical";
// The program's exit code for a failed action (SystemService.h).
constexpr win32::UINT failedExitCode = 0;

// The callback under the crash-dump guard; what it throws has been dumped and stops here.
void CallGuarded(MyNTService::Callback callback) noexcept {
    try {
        RunUnderCrashDumpGuard(callback);
    } catch (...) {
    }
}

void LogCriticalLine(const std::string& text) noexcept {
    try {
        if (IsLogCategoryEnabled(critical))
            LogStatement(critical) << text;
    } catch (...) {
    }
}

} // namespace

struct MyNTService::RunEnd {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;

    void Mark() {
        {
            std::lock_guard hold(lock);
            ended = true;
        }
        changed.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, limit, [this] { return ended; });
    }
};

MyNTService::MyNTService(const char16_t* serviceName, const char16_t* displayName, Callback run,
                         Callback stop)
    : CNTService(serviceName, displayName), run_(run), stop_(stop),
      runEnd_(std::make_shared<RunEnd>()) {}

void MyNTService::Run(int, const char16_t* const*) {
    SetStatus(win32::SERVICE_RUNNING, runningWaitHint, 0);
    CallGuarded(run_);
    runEnd_->Mark();
}

void MyNTService::Stop() {
    SetStatus(win32::SERVICE_STOP_PENDING, stopWaitHint, 0);
    try {
        RunUnderCrashDumpGuard(stop_);
        return;
    } catch (...) {
        try {
            const std::string text = "The service's stop handling failed: " +
                                     ToStdString(TextRange(DescribeCurrentException()));
            LogCriticalLine(text);
            LogEvent(text, win32::EVENTLOG_ERROR_TYPE);
        } catch (...) {
            // Only memory can run out here: the end below comes all the same.
        }
    }
    EndAfterFailedStop();
}

void MyNTService::EndAfterFailedStop() {
    const auto watch = [](const std::shared_ptr<RunEnd>& runEnd) {
        if (runEnd->WaitFor(FailedStopGrace))
            return;
        LogCriticalLine("The service did not end after its stop: the process ends");
        // The last lines reach their files before the process goes.
        LogManager::Instance().Stop();
        win32::ExitProcess(failedExitCode);
    };
    try {
        std::thread(watch, runEnd_).detach();
    } catch (...) {
        watch(runEnd_); // without a thread of its own, the handler watches
    }
}
