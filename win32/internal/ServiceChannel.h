// Internal to the stand-in: the control channel between the service manager's callers and a
// service's dispatcher, a local socket "control" in the service's folder. A caller sends one
// control code and gets the handler's result with the status after it.
#pragma once

#include "win32/ServiceStatus.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace win32::detail {

struct ControlReply {
    std::uint32_t result = 0;
    SERVICE_STATUS status{};
};

// The dispatcher's end.
class ControlChannel {
public:
    ControlChannel() = default;
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;
    // Closes the channel and removes its socket, unless another process has bound it since.
    ~ControlChannel();

    // Binds the folder's socket, replacing one that a process left behind; a Win32 code.
    std::uint32_t Open(const std::string& folder);
    // Readable when a caller is waiting.
    int Descriptor() const { return listener_; }
    // Answers one waiting caller. A caller of another user, or one that sends nothing within a
    // second, is dropped unanswered.
    void ServeOne(const std::function<ControlReply(std::uint32_t control)>& answer);

private:
    int folder_ = -1;
    int listener_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Sends a control and waits up to 30 s for the reply: ERROR_SUCCESS with `reply`,
// ERROR_SERVICE_NOT_ACTIVE when no dispatcher listens, ERROR_ACCESS_DENIED for a caller of another
// account than the service's and root, ERROR_SERVICE_REQUEST_TIMEOUT when it
// does not answer.
std::uint32_t SendControl(const std::string& folder, std::uint32_t control, ControlReply& reply);

} // namespace win32::detail
