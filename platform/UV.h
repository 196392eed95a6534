// A thin layer over libuv for the application supervisor: loops and handles live on the heap
// behind owning pointers whose deleters close them the way libuv requires, and every failing
// libuv result becomes UV::Error. Everything runs on the loop's thread except AsyncSend.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/core/ExceptionPL.h"
#include "foundation/files/FileLocation.h"
#include "foundation/time/Duration.h"

#include <memory>
#include <string>
#include <uv.h>
#include <vector>

namespace UV {

// libuv's text for the failing code.
class Error : public ExceptionPL {
public:
    explicit Error(int code);
    int Code() const noexcept { return code_; }

private:
    int code_;
};

class UVLoopNewFailed : public DebuggableException {};

// Clearing the user data first makes a callback that arrives after the close see null.
// The memory is released by the close callback, once the loop has run.
void CloseHandle(uv_handle_t* handle) noexcept;
void CloseTimer(uv_timer_t* timer) noexcept;
void CloseLoop(uv_loop_t* loop) noexcept;
// libuv waits only for the children of open process handles: one closed before its exit has
// been seen is never waited for and stays a zombie. So a handle whose exit is still to come
// stays open, the loop with it, until the exit arrives, and then closes; its user data is
// cleared at once, so the owner's exit callback is no longer called. Kill the child first
// unless it is about to end anyway.
void CloseProcess(uv_process_t* process) noexcept;

struct LoopCloser {
    void operator()(uv_loop_t* loop) const noexcept { CloseLoop(loop); }
};
template <typename Handle>
struct HandleCloser {
    void operator()(Handle* handle) const noexcept {
        CloseHandle(reinterpret_cast<uv_handle_t*>(handle));
    }
};
struct TimerCloser {
    void operator()(uv_timer_t* timer) const noexcept { CloseTimer(timer); }
};
struct ProcessCloser {
    void operator()(uv_process_t* process) const noexcept { CloseProcess(process); }
};

using LoopPtr = std::unique_ptr<uv_loop_t, LoopCloser>;
using AsyncPtr = std::unique_ptr<uv_async_t, HandleCloser<uv_async_t>>;
using PipePtr = std::unique_ptr<uv_pipe_t, HandleCloser<uv_pipe_t>>;
using ProcessPtr = std::unique_ptr<uv_process_t, ProcessCloser>;
using TimerPtr = std::unique_ptr<uv_timer_t, TimerCloser>;

LoopPtr NewLoop();
AsyncPtr NewAsync(uv_loop_t* loop, uv_async_cb callback, void* userData);
PipePtr NewPipe(uv_loop_t* loop);
TimerPtr NewTimer(uv_loop_t* loop, void* userData);

// A one-shot timer; the delay is truncated to whole milliseconds.
void StartTimer(uv_timer_t* timer, uv_timer_cb callback, Duration delay);
void ReadStart(uv_stream_t* stream, uv_alloc_cb allocate, uv_read_cb read);
// The one call that may come from another thread.
void AsyncSend(uv_async_t* async);
// Sends signal 9 to the child and to all it started, whatever process group or session that
// moved to; once the child has ended, to what it left.
void Kill(uv_process_t* process);
// Waits up to `limit` until the child has ended, without taking its exit from the loop, which
// still reports and reaps it: true once it has ended (all it held is released) or when its exit
// has been seen already. Blocks the calling thread.
bool WaitForExit(uv_process_t* process, Duration limit) noexcept;

// Starts `executable` with exactly `environment` as its environment, standard input ignored
// and standard output and error written into the two pipes. The caller sets the exit
// callback on the returned handle before the loop runs again. The child leads a process group
// of its own and is killed when the calling thread ends (win32/ChildLifetime.h), also when this
// process is killed: spawn on a thread that outlives the child, such as the loop's.
ProcessPtr Spawn(uv_loop_t* loop, const FileLocation& executable,
                 const std::vector<std::string>& arguments, const FileLocation& workingDirectory,
                 const std::vector<std::string>& environment, uv_pipe_t* standardOutput,
                 uv_pipe_t* standardError, void* userData);

} // namespace UV
