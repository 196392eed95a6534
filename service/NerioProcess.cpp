#include "service/NerioProcess.h"

#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "service/CriticalLog.h"
#include "service/GuardedCallback.h"

#include <memory>

NerioProcess::NerioProcess(uv_loop_t* loop, const FileLocation& executable,
                           std::vector<std::string> arguments, const FileLocation& workingDirectory,
                           std::vector<std::string> environment, Duration respawnDelay,
                           Duration exitWait)
    : loop_(loop), respawnTimer_(UV::NewTimer(loop, this)), executable_(executable),
      arguments_(std::move(arguments)), environment_(std::move(environment)),
      workingDirectory_(workingDirectory), respawnDelay_(respawnDelay), exitWait_(exitWait),
      readBuffer_(std::make_unique_for_overwrite<char[]>(ReadBufferSize)) {
    Start();
}

NerioProcess::~NerioProcess() {
    if (process_) {
        try {
            UV::Kill(process_.get());
            // Whatever comes next (a redeployment's new child, emptying its folder) needs the
            // port and the files the child holds until it has ended.
            UV::WaitForExit(process_.get(), exitWait_);
        } catch (...) {
            LogCriticalException("[Nerio] failed to kill process: ");
            // A child that could not be killed may never end: waiting for its exit would keep
            // the loop, and so the service's stop, waiting too.
            UV::CloseHandle(reinterpret_cast<uv_handle_t*>(process_.release()));
        }
    }
    standardError_.reset();
    standardOutput_.reset();
    respawnTimer_.reset();
    process_.reset();
}

void NerioProcess::Start() noexcept {
    try {
        Spawn();
        LogCritical("[Nerio] process started");
    } catch (...) {
        LogCriticalException("[Nerio] failed to start process: ");
        ArmRespawn();
    }
    try {
        ReadOutput();
    } catch (...) {
        // After a failed spawn the pipes were never connected; the respawn stays armed.
        LogCriticalException("[Nerio] failed to read process output: ");
    }
}

void NerioProcess::Spawn() {
    standardOutput_ = UV::NewPipe(loop_);
    standardError_ = UV::NewPipe(loop_);
    standardOutput_->data = this;
    standardError_->data = this;
    process_ = UV::Spawn(loop_, executable_, arguments_, workingDirectory_, environment_,
                         standardOutput_.get(), standardError_.get(), this);
    process_->exit_cb = OnExitCallback;
}

void NerioProcess::ReadOutput() {
    UV::ReadStart(reinterpret_cast<uv_stream_t*>(standardOutput_.get()), OnAlloc, OnRead);
    UV::ReadStart(reinterpret_cast<uv_stream_t*>(standardError_.get()), OnAlloc, OnRead);
}

void NerioProcess::ArmRespawn() noexcept {
    try {
        UV::StartTimer(respawnTimer_.get(), OnTimer, respawnDelay_);
    } catch (...) {
        LogCriticalException("[Nerio] failed to start process: ");
    }
}

void NerioProcess::OnExit(std::int64_t exitStatus, std::int32_t signal) {
    if (IsLogCategoryEnabled("critical"))
        LogStatement("critical") << "[Nerio] process exited with code " << exitStatus << " signal "
                                 << signal;
    try {
        // What the application started goes with it: a worker left behind could hold its port
        // and fail every new start.
        UV::Kill(process_.get());
    } catch (...) {
        LogCriticalException("[Nerio] failed to kill process: ");
    }
    process_.reset();
    UV::StartTimer(respawnTimer_.get(), OnTimer, respawnDelay_);
}

void NerioProcess::OnExitCallback(uv_process_t* process, std::int64_t exitStatus, int signal) {
    RunGuardedCallback<NerioProcess>(process, "[Nerio] OnExit warning: ", [&](NerioProcess& self) {
        self.OnExit(exitStatus, signal);
    });
}

void NerioProcess::OnTimer(uv_timer_t* timer) {
    RunGuardedCallback<NerioProcess>(
        timer, "[Nerio] OnTimer warning: ", [](NerioProcess& self) { self.Start(); });
}

void NerioProcess::OnAlloc(uv_handle_t* handle, std::size_t, uv_buf_t* buffer) {
    // Every read is posted before the next one starts, so both pipes read into the one buffer.
    // A closed pipe's null owner gives a null base with length 0, which libuv reports as
    // UV_ENOBUFS to OnRead, which ignores it.
    auto* self = static_cast<NerioProcess*>(handle->data);
    buffer->base = self ? self->readBuffer_.get() : nullptr;
    buffer->len = self ? ReadBufferSize : 0;
}

void NerioProcess::OnRead(uv_stream_t*, ssize_t count, const uv_buf_t* buffer) {
    if (count <= 0)
        return;
    try {
        // Posted as it came, one record per read: the channel's writer adds nothing, so the
        // application log is the child's output byte for byte. A statement would copy it once
        // more.
        if (IsLogCategoryEnabled(ServiceAppLogCategory))
            LogManager::Instance().Post(ServiceAppLogCategory,
                                        TextRange(buffer->base, buffer->base + count));
    } catch (...) {
        LogCriticalException("[Nerio] error reading pipe: ");
    }
}
