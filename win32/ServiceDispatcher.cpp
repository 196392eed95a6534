#include "win32/ServiceDispatcher.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/Wtf8.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/RegistryTree.h"
#include "win32/internal/ServiceChannel.h"
#include "win32/internal/ServiceChildJobs.h"
#include "win32/internal/ServiceRecord.h"
#include "win32/internal/ServiceRuntime.h"
#include "win32/internal/ServiceStartLock.h"
#include "win32/internal/SignalRelay.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace win32 {

namespace {

using detail::ControlReply;

// What the dispatcher running in this process shares with the service's threads.
struct Dispatcher {
    std::u16string serviceName;
    std::u16string recordName; // the name the manager started it under
    std::string folder;
    detail::ProcessStamp process;
    int wake[2] = {-1, -1}; // a byte arrives when the status changed or the service main returned

    std::mutex lock; // guards the members below
    LPHANDLER_FUNCTION_EX handler = nullptr;
    void* context = nullptr;
    SERVICE_STATUS status{};
    bool mainReturned = false;

    ~Dispatcher() {
        for (int fd : wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    void Wake() const {
        const char byte = 0;
        [[maybe_unused]] ssize_t ignored = ::write(wake[1], &byte, 1);
    }
    // Under `lock`.
    std::uint32_t Record(const SERVICE_STATUS& reported) {
        if (reported.dwCurrentState != SERVICE_STOPPED)
            return Write(reported);
        // A deletion decides under the start lock whether the service runs: recording the stop
        // and looking for the deletion mark are one step to it.
        const detail::ServiceStartLock held(folder);
        // Whoever reads that the service stopped may start it again at once: what the service
        // started must not hold its port or files against the next start. A clean stop leaves
        // the next start nothing to end.
        detail::EndRecordingChildJobs();
        detail::EndSessionOutsideOwnGroup();
        const std::uint32_t code = Write(reported);
        if (code == ERROR_SUCCESS && held.Result() == ERROR_SUCCESS &&
            detail::IsMarkedForDeletion(recordName))
            detail::RemoveService(recordName, folder);
        return code;
    }
    std::uint32_t Write(const SERVICE_STATUS& reported) {
        if (std::uint32_t code = detail::WriteStatusFile(folder, {reported, process}))
            return code;
        status = reported;
        Wake();
        return ERROR_SUCCESS;
    }
};

std::mutex activeLock;
std::shared_ptr<Dispatcher> active;

std::shared_ptr<Dispatcher> ActiveDispatcher() {
    std::lock_guard hold(activeLock);
    return active;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// The control codes a caller may send: the standard ones and those a service defines.
bool IsCallerControl(std::uint32_t control) {
    return (control >= SERVICE_CONTROL_STOP && control <= SERVICE_CONTROL_INTERROGATE) ||
           (control >= 128 && control <= 255);
}

bool Accepts(const SERVICE_STATUS& status, std::uint32_t control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        return status.dwControlsAccepted & SERVICE_ACCEPT_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        return status.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE;
    default:
        return true;
    }
}

ControlReply Deliver(Dispatcher& dispatcher, std::uint32_t control) {
    std::unique_lock hold(dispatcher.lock);
    ControlReply reply;
    if (dispatcher.status.dwCurrentState == SERVICE_STOPPED)
        reply.result = ERROR_SERVICE_NOT_ACTIVE;
    else if (!IsCallerControl(control))
        reply.result = ERROR_INVALID_SERVICE_CONTROL;
    else if (!dispatcher.handler || !Accepts(dispatcher.status, control))
        reply.result = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (reply.result == ERROR_SUCCESS) {
        const LPHANDLER_FUNCTION_EX handler = dispatcher.handler;
        void* const context = dispatcher.context;
        hold.unlock();
        reply.result = handler(control, 0, nullptr, context);
        hold.lock();
    }
    reply.status = dispatcher.status;
    return reply;
}

// A stop asked for by SIGTERM reaches the handler once the service accepts stopping.
bool DeliverPendingStop(Dispatcher& dispatcher) {
    {
        std::lock_guard hold(dispatcher.lock);
        const DWORD state = dispatcher.status.dwCurrentState;
        if (state == SERVICE_STOP_PENDING || state == SERVICE_STOPPED)
            return true;
        if (!dispatcher.handler || !(dispatcher.status.dwControlsAccepted & SERVICE_ACCEPT_STOP))
            return false;
    }
    Deliver(dispatcher, SERVICE_CONTROL_STOP);
    return true;
}

// The manager that started this process waits for word on this descriptor.
void TellStarter(int fd, std::uint32_t code) {
    if (fd < 0)
        return;
    detail::WriteStartReport(fd, code);
    ::close(fd);
}

int TakeStarterDescriptor() {
    const char* text = std::getenv(detail::ServiceReadyVariable);
    int fd = -1;
    if (text && std::from_chars(text, text + std::strlen(text), fd).ec == std::errc() && fd > 2 &&
        ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0)
        return fd;
    return -1;
}

void RunServiceMain(const std::shared_ptr<Dispatcher>& dispatcher, LPSERVICE_MAIN_FUNCTIONW main) {
    std::u16string name = dispatcher->serviceName;
    char16_t* arguments[] = {name.data(), nullptr};
    main(1, arguments);
    std::lock_guard hold(dispatcher->lock);
    dispatcher->mainReturned = true;
    dispatcher->Wake();
}

void Dispatch(Dispatcher& dispatcher, detail::ControlChannel& channel, detail::SignalRelay& relay) {
    bool stopAsked = false;
    for (;;) {
        pollfd watched[] = {{channel.Descriptor(), POLLIN, 0},
                            {relay.Descriptor(), POLLIN, 0},
                            {dispatcher.wake[0], POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0 && errno != EINTR)
            return;
        if (watched[0].revents & POLLIN)
            channel.ServeOne([&](std::uint32_t control) { return Deliver(dispatcher, control); });
        while (relay.Take() != 0)
            stopAsked = true;
        char drained[64];
        while (::read(dispatcher.wake[0], drained, sizeof drained) > 0) {
        }
        {
            std::lock_guard hold(dispatcher.lock);
            if (dispatcher.mainReturned)
                return;
        }
        if (stopAsked)
            stopAsked = !DeliverPendingStop(dispatcher);
    }
}

} // namespace

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
    if (DWORD injected = TakeInjectedFailure("StartServiceCtrlDispatcherW"))
        return Fail(injected);
    if (!table || !table[0].lpServiceName || !table[0].lpServiceProc)
        return Fail(ERROR_INVALID_PARAMETER);
    const char* marker = std::getenv(detail::ServiceNameVariable);
    if (!marker)
        return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    const std::optional<std::u16string> startedName = Utf16FromWtf8(marker);
    const int starter = TakeStarterDescriptor();
    // What the service starts must not look started by the manager.
    ::unsetenv(detail::ServiceNameVariable);
    ::unsetenv(detail::ServiceReadyVariable);

    // From here a SIGTERM is a stop, also one that arrives before the service main runs.
    detail::SignalRelay relay{SIGTERM};
    auto dispatcher = std::make_shared<Dispatcher>();
    dispatcher->serviceName = table[0].lpServiceName;
    dispatcher->recordName = startedName.value_or(u"");
    dispatcher->folder = detail::ServiceFolder(dispatcher->recordName);
    dispatcher->process = detail::CurrentProcessStamp();
    detail::ControlChannel channel;
    std::uint32_t code = startedName && !startedName->empty() ? ERROR_SUCCESS : ERROR_INVALID_NAME;
    // The manager that started this process holds the start lock until it hears from it. A start
    // from the boot unit (or by anyone who runs the image with the marker) takes the same steps
    // itself before it records that it starts: the record is there and not marked, and no
    // instance runs. One whose record is marked or gone completes the removal and ends here.
    std::optional<detail::ServiceStartLock> bootLock;
    if (code == ERROR_SUCCESS && starter < 0) {
        detail::LockedRecord record;
        code = detail::LockRecordToChange(dispatcher->recordName, dispatcher->folder, bootLock,
                                          record);
        if (code == ERROR_SUCCESS)
            code = detail::PrepareStart(dispatcher->folder, record);
    }
    if (code == ERROR_SUCCESS && ::pipe2(dispatcher->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        code = Win32ErrorFromErrno(errno, OperationFamily::Process);
    if (code == ERROR_SUCCESS)
        code = detail::CreateServiceFolder(dispatcher->folder);
    if (code == ERROR_SUCCESS) {
        std::lock_guard hold(dispatcher->lock);
        code = dispatcher->Record(
            {SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 2000});
    }
    if (code == ERROR_SUCCESS)
        code = channel.Open(dispatcher->folder);
    if (code == ERROR_SUCCESS) {
        std::lock_guard hold(activeLock);
        if (active)
            code = ERROR_SERVICE_ALREADY_RUNNING;
        else
            active = dispatcher;
    }
    if (code == ERROR_SUCCESS)
        detail::BeginRecordingChildJobs(dispatcher->folder);
    TellStarter(starter, code);
    bootLock.reset();
    if (code != ERROR_SUCCESS)
        return Fail(code);

    std::thread service(RunServiceMain, dispatcher, table[0].lpServiceProc);
    Dispatch(*dispatcher, channel, relay);
    service.join();
    {
        std::lock_guard hold(dispatcher->lock);
        if (dispatcher->status.dwCurrentState != SERVICE_STOPPED)
            dispatcher->Record(
                {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED, 0, 0, 0});
    }
    detail::EndRecordingChildJobs();
    std::lock_guard hold(activeLock);
    active.reset();
    return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(const char16_t* serviceName,
                                                    LPHANDLER_FUNCTION_EX handler, void* context) {
    if (DWORD injected = TakeInjectedFailure("RegisterServiceCtrlHandlerExW")) {
        SetLastError(injected);
        return nullptr;
    }
    if (!serviceName || !handler) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::shared_ptr<Dispatcher> dispatcher = ActiveDispatcher();
    if (!dispatcher ||
        registry::FoldName(serviceName) != registry::FoldName(dispatcher->serviceName)) {
        SetLastError(ERROR_SERVICE_NOT_IN_EXE);
        return nullptr;
    }
    std::lock_guard hold(dispatcher->lock);
    dispatcher->handler = handler;
    dispatcher->context = context;
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(dispatcher.get());
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status) {
    if (DWORD injected = TakeInjectedFailure("SetServiceStatus"))
        return Fail(injected);
    const std::shared_ptr<Dispatcher> dispatcher = ActiveDispatcher();
    if (!dispatcher || handle != reinterpret_cast<SERVICE_STATUS_HANDLE>(dispatcher.get()))
        return Fail(ERROR_INVALID_HANDLE);
    if (!status || status->dwCurrentState < SERVICE_STOPPED ||
        status->dwCurrentState > SERVICE_PAUSED)
        return Fail(ERROR_INVALID_DATA);
    std::lock_guard hold(dispatcher->lock);
    if (std::uint32_t code = dispatcher->Record(*status))
        return Fail(code);
    return TRUE;
}

} // namespace win32
