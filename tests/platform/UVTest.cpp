#include "platform/UV.h"

#include "support/ProcessState.h"
#include "support/SavedSignalHandling.h"
#include "win32/ProcessSignals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Collects what a spawned child writes and how it ends, on the loop's thread.
struct ChildRun {
    std::string output;
    std::string errors;
    std::int64_t exitStatus = -1;
    int termSignal = -1;
    int exits = 0;
};

void Allocate(uv_handle_t*, size_t suggested, uv_buf_t* buffer) {
    *buffer = uv_buf_init(new char[suggested], static_cast<unsigned>(suggested));
}

template <std::string ChildRun::*Target>
void Read(uv_stream_t* stream, ssize_t count, const uv_buf_t* buffer) {
    auto* run = static_cast<ChildRun*>(stream->data);
    if (count > 0)
        (run->*Target).append(buffer->base, static_cast<size_t>(count));
    delete[] buffer->base;
}

void OnExit(uv_process_t* process, int64_t status, int signal) {
    auto* run = static_cast<ChildRun*>(process->data);
    if (!run)
        return;
    run->exitStatus = status;
    run->termSignal = signal;
    ++run->exits;
}

struct Loop {
    UV::LoopPtr loop = UV::NewLoop();
    ~Loop() {
        // Every handle closes through the loop before the loop itself goes.
        uv_run(loop.get(), UV_RUN_DEFAULT);
    }
};

UV::ProcessPtr SpawnShell(Loop& loop, const std::string& script, UV::PipePtr& out, UV::PipePtr& err,
                          ChildRun& run) {
    out = UV::NewPipe(loop.loop.get());
    err = UV::NewPipe(loop.loop.get());
    out->data = &run;
    err->data = &run;
    UV::ProcessPtr process =
        UV::Spawn(loop.loop.get(), FileLocation(TextRange("/bin/sh")), {"/bin/sh", "-c", script},
                  FileLocation(TextRange("/tmp")), {"GREETING=hello from the child"}, out.get(),
                  err.get(), &run);
    process->exit_cb = OnExit;
    UV::ReadStart(reinterpret_cast<uv_stream_t*>(out.get()), Allocate, Read<&ChildRun::output>);
    UV::ReadStart(reinterpret_cast<uv_stream_t*>(err.get()), Allocate, Read<&ChildRun::errors>);
    return process;
}

TEST(UV, SpawnedChildGetsItsEnvironmentAndPipesAndReportsItsExit) {
    Loop loop;
    ChildRun run;
    UV::PipePtr out, err;
    UV::ProcessPtr process =
        SpawnShell(loop, "echo \"$GREETING\"; pwd; echo oops >&2; exit 3", out, err, run);
    uv_run(loop.loop.get(), UV_RUN_DEFAULT);
    EXPECT_EQ(run.output, "hello from the child\n/tmp\n");
    EXPECT_EQ(run.errors, "oops\n");
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.termSignal, 0);
}

// The service ignores SIGPIPE and SIGXFSZ, takes SIGHUP, SIGUSR1 and SIGUSR2 over, and a thread
// of it may block signals: the application it spawns still begins with the default handling and
// nothing blocked (an ignored signal and the mask would pass through exec).
TEST(UV, ASpawnedChildBeginsWithTheDefaultSignalHandling) {
    const testing_support::SavedSignalHandling saved{SIGPIPE, SIGXFSZ, SIGHUP, SIGUSR1, SIGUSR2};
    win32::IgnoreWriteSignals();
    const win32::OperatorSignalScope taken([](const char*) {});
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    Loop loop;
    ChildRun run;
    UV::PipePtr out, err;
    UV::ProcessPtr process =
        SpawnShell(loop, "exec grep -E '^Sig(Blk|Ign)' /proc/self/status", out, err, run);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    uv_run(loop.loop.get(), UV_RUN_DEFAULT);
    EXPECT_EQ(run.output, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(UV, KillEndsTheChildWithSignalNine) {
    Loop loop;
    ChildRun run;
    UV::PipePtr out, err;
    UV::ProcessPtr process = SpawnShell(loop, "exec sleep 30", out, err, run);
    UV::Kill(process.get());
    uv_run(loop.loop.get(), UV_RUN_DEFAULT);
    EXPECT_EQ(run.exits, 1);
    EXPECT_EQ(run.termSignal, 9);
}

// Runs the loop until the child has written a whole line or `limit` passed; that line.
std::string FirstLine(Loop& loop, ChildRun& run,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (run.output.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        uv_run(loop.loop.get(), UV_RUN_ONCE);
    return run.output.substr(0, run.output.find('\n'));
}

// What the child started stays in the child's process group, which the kill ends as a whole.
TEST(UV, KillEndsWhatTheChildStartedToo) {
    Loop loop;
    ChildRun run;
    UV::PipePtr out, err;
    UV::ProcessPtr process = SpawnShell(loop, "sleep 30 & echo $!; wait", out, err, run);
    const int worker = std::stoi("0" + FirstLine(loop, run));
    ASSERT_NE(worker, 0) << run.output;
    EXPECT_EQ(getpgid(process->pid), process->pid); // a group of its own, not this process's
    UV::Kill(process.get());
    while (run.exits == 0)
        uv_run(loop.loop.get(), UV_RUN_ONCE);
    EXPECT_EQ(run.termSignal, SIGKILL);
    // No child of this process: the system reaps it once it has ended.
    EXPECT_TRUE(testing_support::EndsWithin(worker, std::chrono::seconds(5)));
    if (!testing_support::HasEnded(worker))
        kill(worker, SIGKILL); // which also closes the pipes it shares
}

// However the thread that spawned a child ends (also with the whole process, killed), the
// child ends with it, and does not run on without its parent.
TEST(UV, ASpawnedChildEndsWithTheThreadThatSpawnedIt) {
    Loop loop;
    ChildRun run;
    UV::PipePtr out, err;
    UV::ProcessPtr process;
    std::thread([&] { process = SpawnShell(loop, "exec sleep 30", out, err, run); }).join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (run.exits == 0 && std::chrono::steady_clock::now() < deadline) {
        uv_run(loop.loop.get(), UV_RUN_NOWAIT);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (run.exits == 0)
        uv_process_kill(process.get(), SIGTERM); // not ended: leave no process behind
    uv_run(loop.loop.get(), UV_RUN_DEFAULT);
    EXPECT_EQ(run.termSignal, SIGKILL);
}

TEST(UV, WaitForExitWaitsForTheEndAndLeavesTheExitToTheLoop) {
    Loop loop;
    ChildRun run;
    UV::PipePtr out, err;
    UV::ProcessPtr process = SpawnShell(loop, "exec sleep 30", out, err, run);
    const auto waiting = std::chrono::steady_clock::now();
    EXPECT_FALSE(UV::WaitForExit(process.get(), 100'000));
    EXPECT_GE(std::chrono::steady_clock::now() - waiting, std::chrono::milliseconds(100));
    UV::Kill(process.get());
    EXPECT_TRUE(UV::WaitForExit(process.get(), 5'000'000));
    EXPECT_EQ(testing_support::ProcessState(process->pid), 'Z'); // ended, not reaped
    uv_run(loop.loop.get(), UV_RUN_DEFAULT);
    EXPECT_EQ(run.exits, 1);
    EXPECT_EQ(run.termSignal, SIGKILL);
    EXPECT_TRUE(UV::WaitForExit(process.get(), 0)); // its exit was seen
}

// A zombie still has its /proc entry; a reaped child has none.
bool ProcessEntryExists(int processId) {
    return std::filesystem::exists("/proc/" + std::to_string(processId));
}

TEST(UV, ADroppedProcessHandleStillReapsItsKilledChild) {
    Loop loop;
    ChildRun run;
    UV::PipePtr out, err;
    UV::ProcessPtr process = SpawnShell(loop, "exec sleep 30", out, err, run);
    const int processId = process->pid;
    UV::Kill(process.get());
    uv_process_t* raw = process.get();
    process.reset(); // before the exit has been seen
    EXPECT_EQ(raw->data, nullptr);
    out.reset();
    err.reset();
    uv_run(loop.loop.get(), UV_RUN_DEFAULT); // returns once the exit has closed the handle
    EXPECT_FALSE(uv_loop_alive(loop.loop.get()));
    EXPECT_FALSE(ProcessEntryExists(processId));
    EXPECT_EQ(run.exits, 0); // the owner's callback is no longer called
}

TEST(UV, AProcessHandleWhoseExitWasSeenClosesAtOnce) {
    Loop loop;
    ChildRun run;
    UV::PipePtr out, err;
    UV::ProcessPtr process = SpawnShell(loop, "exit 0", out, err, run);
    const int processId = process->pid;
    uv_run(loop.loop.get(), UV_RUN_DEFAULT);
    ASSERT_EQ(run.exits, 1);
    EXPECT_FALSE(ProcessEntryExists(processId));
    uv_process_t* raw = process.get();
    process.reset();
    EXPECT_TRUE(uv_is_closing(reinterpret_cast<uv_handle_t*>(raw)));
}

TEST(UV, SpawningAMissingProgramThrowsAndTheLoopStillRuns) {
    Loop loop;
    UV::PipePtr out = UV::NewPipe(loop.loop.get());
    UV::PipePtr err = UV::NewPipe(loop.loop.get());
    try {
        UV::Spawn(loop.loop.get(), FileLocation(TextRange("/nonexistent/program")), {"program"},
                  FileLocation(TextRange("/tmp")), {}, out.get(), err.get(), nullptr);
        FAIL() << "spawning a missing program succeeded";
    } catch (const UV::Error& error) {
        EXPECT_EQ(error.Code(), UV_ENOENT);
        EXPECT_EQ(std::string(error.MessageText().View()), "no such file or directory");
    }
    // The failed handle closes through the loop; a timer afterwards still fires.
    bool fired = false;
    UV::TimerPtr timer = UV::NewTimer(loop.loop.get(), &fired);
    UV::StartTimer(
        timer.get(), [](uv_timer_t* t) { *static_cast<bool*>(t->data) = true; }, Duration{1000});
    uv_run(loop.loop.get(), UV_RUN_DEFAULT);
    EXPECT_TRUE(fired);
}

TEST(UV, TimerDelayIsTruncatedToMilliseconds) {
    Loop loop;
    UV::TimerPtr timer = UV::NewTimer(loop.loop.get(), nullptr);
    struct Case {
        std::int64_t microseconds;
        std::uint64_t milliseconds;
    } cases[] = {{60000000, 60000}, {999, 0}, {1999, 1}};
    for (const auto& c : cases) {
        UV::StartTimer(
            timer.get(), [](uv_timer_t*) {}, Duration{c.microseconds});
        EXPECT_EQ(uv_timer_get_due_in(timer.get()), c.milliseconds) << c.microseconds;
    }
}

TEST(UV, AsyncSendWakesTheLoopFromAnotherThread) {
    Loop loop;
    std::atomic<int> wakeUps{0};
    UV::AsyncPtr async = UV::NewAsync(
        loop.loop.get(),
        [](uv_async_t* handle) {
            ++*static_cast<std::atomic<int>*>(handle->data);
            uv_stop(handle->loop);
        },
        &wakeUps);
    std::thread sender([&] { UV::AsyncSend(async.get()); });
    uv_run(loop.loop.get(), UV_RUN_DEFAULT);
    sender.join();
    EXPECT_EQ(wakeUps.load(), 1);
}

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// An owner that closes its handles and drops the loop without running it (a constructor that
// threw) still gets every handle's memory and the loop's descriptors back.
TEST(UV, LoopDroppedBeforeTheCloseCallbacksRanIsStillReleased) {
    UV::NewLoop(); // libuv opens its process-wide signal pipe with the first loop, for good
    std::size_t before = OpenDescriptors();
    {
        UV::LoopPtr loop = UV::NewLoop();
        UV::TimerPtr timer = UV::NewTimer(loop.get(), nullptr);
        UV::AsyncPtr async = UV::NewAsync(
            loop.get(), [](uv_async_t*) {}, nullptr);
        UV::PipePtr pipe = UV::NewPipe(loop.get());
        UV::StartTimer(
            timer.get(), [](uv_timer_t*) {}, Duration{60'000'000});
        pipe.reset();
        async.reset();
        timer.reset();
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(UV, ClosingClearsUserDataAndNullIsIgnored) {
    Loop loop;
    int owner = 0;
    UV::TimerPtr timer = UV::NewTimer(loop.loop.get(), &owner);
    uv_timer_t* raw = timer.get();
    timer.reset();
    EXPECT_EQ(raw->data, nullptr); // before the close callback has run
    UV::CloseHandle(nullptr);
    UV::CloseTimer(nullptr);
    UV::CloseLoop(nullptr);
}

} // namespace
