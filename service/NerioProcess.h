// The Node.js application as a child process on the supervisor's loop: spawned with a fixed
// executable, arguments, working directory and environment; whatever it writes to its standard
// output and error is logged unchanged on the channel "service-app"; whenever it exits, or
// cannot be started, it is started again after the respawn delay, without limit. Destroying
// the object kills the child and what it started in its process group, and waits a while for
// the child's end. Everything here runs on the loop's thread.
#pragma once

#include "foundation/files/FileLocation.h"
#include "foundation/time/Duration.h"
#include "platform/UV.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr char ServiceAppLogCategory[] = "service-app";

class NerioProcess {
public:
    static constexpr Duration DefaultRespawnDelay = 5 * MicrosecondsPerSecond;
    // How long destroying the object waits for the killed child to end. A child that is not
    // done ending still holds its port and its files against the next one; a kill normally
    // ends it within milliseconds, and one that takes longer is not waited for without end.
    static constexpr Duration DefaultExitWait = 5 * MicrosecondsPerSecond;
    // What one read of the child's output takes at most, and so one post to the log: larger than
    // the pipe's buffer, so a flood is read in whole buffers and posted in few pieces.
    static constexpr std::size_t ReadBufferSize = 256 * 1024;

    // Copies the inputs, creates the respawn timer (UV::Error) and starts the child, which
    // never throws: a failed spawn is logged and retried.
    NerioProcess(uv_loop_t* loop, const FileLocation& executable,
                 std::vector<std::string> arguments, const FileLocation& workingDirectory,
                 std::vector<std::string> environment, Duration respawnDelay = DefaultRespawnDelay,
                 Duration exitWait = DefaultExitWait);
    // Kills a running child with its process group (signal 9), waits up to the exit wait for
    // the child to end, and closes every handle. The child is still waited for when its exit
    // arrives, so it never lingers as a zombie.
    ~NerioProcess();
    NerioProcess(const NerioProcess&) = delete;
    NerioProcess& operator=(const NerioProcess&) = delete;

    // Spawns the child on new pipes and starts reading them; on failure arms the respawn timer.
    void Start() noexcept;
    // Logs the exit, releases the process handle and arms the respawn timer. The pipes stay
    // open, so output still in them is read, until the next start replaces them.
    void OnExit(std::int64_t exitStatus, std::int32_t signal);

private:
    static void OnExitCallback(uv_process_t* process, std::int64_t exitStatus, int signal);
    static void OnTimer(uv_timer_t* timer);
    static void OnAlloc(uv_handle_t* handle, std::size_t suggestedSize, uv_buf_t* buffer);
    static void OnRead(uv_stream_t* stream, ssize_t count, const uv_buf_t* buffer);

    void Spawn();
    void ReadOutput();
    void ArmRespawn() noexcept;

    uv_loop_t* loop_;
    UV::ProcessPtr process_;
    UV::TimerPtr respawnTimer_;
    UV::PipePtr standardOutput_;
    UV::PipePtr standardError_;
    const FileLocation executable_;
    const std::vector<std::string> arguments_;
    const std::vector<std::string> environment_;
    const FileLocation workingDirectory_;
    const Duration respawnDelay_;
    const Duration exitWait_;
    const std::unique_ptr<char[]> readBuffer_; // of both pipes, ReadBufferSize bytes
};
