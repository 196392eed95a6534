#include "platform/UV.h"

#include "win32/ChildLifetime.h"
#include "win32/NativePath.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

namespace UV {

namespace {

void FreeHandle(uv_handle_t* handle) {
    ::operator delete(handle);
}

void Check(int result) {
    if (result != 0)
        throw Error(result);
}

// Allocates a handle and runs its libuv initialisation; a failed initialisation releases
// the memory at once, since libuv has not linked the handle into the loop.
template <typename Handle, typename Initialise>
Handle* NewHandle(Initialise initialise) {
    auto* handle = static_cast<Handle*>(::operator new(sizeof(Handle)));
    std::memset(handle, 0, sizeof(Handle));
    if (int result = initialise(handle); result != 0) {
        ::operator delete(handle);
        throw Error(result);
    }
    return handle;
}

// A text up to its first NUL byte, as the C string libuv reads.
std::string UpToNul(const std::string& text) {
    return std::string(text.c_str());
}

std::vector<char*> PointerArray(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

Error::Error(int code) : ExceptionPL(uv_strerror(code)), code_(code) {}

void CloseHandle(uv_handle_t* handle) noexcept {
    if (!handle)
        return;
    handle->data = nullptr;
    uv_close(handle, FreeHandle);
}

void CloseTimer(uv_timer_t* timer) noexcept {
    if (!timer)
        return;
    timer->data = nullptr;
    uv_timer_stop(timer);
    uv_close(reinterpret_cast<uv_handle_t*>(timer), FreeHandle);
}

void CloseProcess(uv_process_t* process) noexcept {
    if (!process)
        return;
    process->data = nullptr;
    // libuv stops the handle when it has waited for the child (or never started it).
    if (!uv_is_active(reinterpret_cast<uv_handle_t*>(process))) {
        uv_close(reinterpret_cast<uv_handle_t*>(process), FreeHandle);
        return;
    }
    process->exit_cb = [](uv_process_t* exited, std::int64_t, int) {
        uv_close(reinterpret_cast<uv_handle_t*>(exited), FreeHandle);
    };
}

void CloseLoop(uv_loop_t* loop) noexcept {
    if (!loop)
        return;
    if (uv_loop_close(loop) == UV_EBUSY) {
        // An owner that gave up before running the loop (a constructor that threw) leaves
        // closed handles waiting for their callbacks: run them, which calls nothing else. A
        // handle still open belongs to an owner that will close it later through this loop,
        // so the loop must then stay allocated: freeing it would leave libuv's child-signal
        // watcher and that handle pointing into freed memory.
        bool allClosing = true;
        uv_walk(
            loop,
            [](uv_handle_t* handle, void* closing) {
                if (!uv_is_closing(handle))
                    *static_cast<bool*>(closing) = false;
            },
            &allClosing);
        if (!allClosing)
            return;
        uv_run(loop, UV_RUN_DEFAULT);
        if (uv_loop_close(loop) != 0)
            return;
    }
    std::free(loop);
}

LoopPtr NewLoop() {
    auto* loop = static_cast<uv_loop_t*>(std::malloc(sizeof(uv_loop_t)));
    if (!loop)
        throw UVLoopNewFailed();
    if (int result = uv_loop_init(loop); result != 0) {
        std::free(loop);
        throw Error(result);
    }
    return LoopPtr(loop);
}

AsyncPtr NewAsync(uv_loop_t* loop, uv_async_cb callback, void* userData) {
    auto* async = NewHandle<uv_async_t>(
        [&](uv_async_t* made) { return uv_async_init(loop, made, callback); });
    async->data = userData;
    return AsyncPtr(async);
}

PipePtr NewPipe(uv_loop_t* loop) {
    return PipePtr(
        NewHandle<uv_pipe_t>([&](uv_pipe_t* made) { return uv_pipe_init(loop, made, 0); }));
}

TimerPtr NewTimer(uv_loop_t* loop, void* userData) {
    auto* timer =
        NewHandle<uv_timer_t>([&](uv_timer_t* made) { return uv_timer_init(loop, made); });
    timer->data = userData;
    return TimerPtr(timer);
}

void StartTimer(uv_timer_t* timer, uv_timer_cb callback, Duration delay) {
    std::int64_t milliseconds = delay / MicrosecondsPerMillisecond;
    Check(uv_timer_start(timer, callback,
                         static_cast<std::uint64_t>(milliseconds < 0 ? 0 : milliseconds), 0));
}

void ReadStart(uv_stream_t* stream, uv_alloc_cb allocate, uv_read_cb read) {
    Check(uv_read_start(stream, allocate, read));
}

void AsyncSend(uv_async_t* async) {
    Check(uv_async_send(async));
}

void Kill(uv_process_t* process) {
    if (win32::EndServiceChild(static_cast<win32::DWORD>(process->pid)))
        return;
    // A child the stand-in could not record; one that was reaped may have left its id to
    // another process.
    if (uv_is_active(reinterpret_cast<uv_handle_t*>(process)))
        Check(uv_process_kill(process, SIGKILL));
}

bool WaitForExit(uv_process_t* process, Duration limit) noexcept {
    if (!uv_is_active(reinterpret_cast<uv_handle_t*>(process)))
        return true;
    return win32::WaitForChildEnd(static_cast<win32::DWORD>(process->pid),
                                  DurationToMilliseconds(limit));
}

ProcessPtr Spawn(uv_loop_t* loop, const FileLocation& executable,
                 const std::vector<std::string>& arguments, const FileLocation& workingDirectory,
                 const std::vector<std::string>& environment, uv_pipe_t* standardOutput,
                 uv_pipe_t* standardError, void* userData) {
    std::vector<std::string> argumentTexts, environmentTexts;
    argumentTexts.reserve(arguments.size());
    for (const std::string& argument : arguments)
        argumentTexts.push_back(UpToNul(argument));
    environmentTexts.reserve(environment.size());
    for (const std::string& entry : environment)
        environmentTexts.push_back(UpToNul(entry));
    std::vector<char*> argumentPointers = PointerArray(argumentTexts);
    std::vector<char*> environmentPointers = PointerArray(environmentTexts);
    std::string file(win32::NativePath(executable.Text().View()));
    std::string directory(win32::NativePath(workingDirectory.Text().View()));

    uv_stdio_container_t stdio[3];
    stdio[0].flags = UV_IGNORE;
    stdio[0].data.stream = nullptr;
    stdio[1].flags = static_cast<uv_stdio_flags>(UV_CREATE_PIPE | UV_WRITABLE_PIPE);
    stdio[1].data.stream = reinterpret_cast<uv_stream_t*>(standardOutput);
    stdio[2].flags = static_cast<uv_stdio_flags>(UV_CREATE_PIPE | UV_WRITABLE_PIPE);
    stdio[2].data.stream = reinterpret_cast<uv_stream_t*>(standardError);

    uv_process_options_t options{};
    options.exit_cb = nullptr;
    options.file = file.c_str();
    options.args = argumentPointers.data();
    options.env = environmentPointers.data();
    options.cwd = directory.c_str();
    options.flags = 0;
    options.stdio_count = 3;
    options.stdio = stdio;

    auto* process = static_cast<uv_process_t*>(::operator new(sizeof(uv_process_t)));
    std::memset(process, 0, sizeof(uv_process_t));
    process->data = userData;
    const win32::ChildLifetimeScope lifetime;
    if (int result = uv_spawn(loop, process, &options); result != 0) {
        // uv_spawn has already linked the handle into the loop: it must be closed, and its
        // memory goes with the close callback, not here.
        CloseHandle(reinterpret_cast<uv_handle_t*>(process));
        throw Error(result);
    }
    // The child has run its exec, so it is in its job and leads its group, and it is not reaped
    // before this thread runs the loop again: its start time read now is its own.
    win32::RecordServiceChild(static_cast<win32::DWORD>(process->pid));
    return ProcessPtr(process);
}

} // namespace UV
