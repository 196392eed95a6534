#include "win32/internal/ServiceChannel.h"

#include "win32/ErrorCodes.h"
#include "win32/internal/ErrnoMapping.h"
#include "win32/internal/RegistryTree.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace win32::detail {

// The channel's own Descriptor() hides the type inside its members.
using OwnedDescriptor = win32::Descriptor;

namespace {

constexpr char socketName[] = "control";
constexpr int requestTimeoutSeconds = 30;

// A socket path has at most 107 bytes, a folder under the system root may have more: the
// folder is named through its open descriptor instead.
sockaddr_un SocketAddress(int folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                  socketName);
    return address;
}

void SetTimeout(int socket, int option, int seconds) {
    timeval timeout{seconds, 0};
    ::setsockopt(socket, SOL_SOCKET, option, &timeout, sizeof timeout);
}

} // namespace

ControlChannel::~ControlChannel() {
    if (listener_ >= 0)
        ::close(listener_);
    if (folder_ < 0)
        return;
    struct stat info;
    if (::fstatat(folder_, socketName, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device_ &&
        info.st_ino == inode_)
        ::unlinkat(folder_, socketName, 0);
    ::close(folder_);
}

std::uint32_t ControlChannel::Open(const std::string& folder) {
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return Win32ErrorFromErrnoForPath(errno, OperationFamily::Directory, folder.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Other);
    ::unlinkat(folder_, socketName, 0);
    const sockaddr_un address = SocketAddress(folder_);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Other);
    // Only the service's own account and root may connect, whatever the folder allows. The
    // socket is opened as itself at its name once, and that entry is the one looked at, narrowed
    // and recorded: nothing put at the name meanwhile takes the mode.
    const OwnedDescriptor bound(::openat(folder_, socketName, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (bound.Get() < 0 || ::fstat(bound.Get(), &info) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Other);
    if (!S_ISSOCK(info.st_mode))
        return ERROR_ACCESS_DENIED;
    const std::string self = "/proc/self/fd/" + std::to_string(bound.Get());
    if (::chmod(self.c_str(), 0600) != 0 || ::listen(listener_, 8) != 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Other);
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return ERROR_SUCCESS;
}

void ControlChannel::ServeOne(const std::function<ControlReply(std::uint32_t)>& answer) {
    OwnedDescriptor caller(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    if (caller.Get() < 0)
        return;
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(caller.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
        (peer.uid != 0 && peer.uid != ::geteuid()))
        return;
    SetTimeout(caller.Get(), SO_RCVTIMEO, 1);
    std::uint32_t control = 0;
    if (::recv(caller.Get(), &control, sizeof control, 0) != static_cast<ssize_t>(sizeof control))
        return;
    const ControlReply reply = answer(control);
    ::send(caller.Get(), &reply, sizeof reply, MSG_NOSIGNAL);
}

std::uint32_t SendControl(const std::string& folder, std::uint32_t control, ControlReply& reply) {
    OwnedDescriptor folderHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderHandle.Get() < 0)
        return ERROR_SERVICE_NOT_ACTIVE;
    OwnedDescriptor channel(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (channel.Get() < 0)
        return Win32ErrorFromErrno(errno, OperationFamily::Other);
    const sockaddr_un address = SocketAddress(folderHandle.Get());
    if (::connect(channel.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_SERVICE_NOT_ACTIVE;
    SetTimeout(channel.Get(), SO_SNDTIMEO, requestTimeoutSeconds);
    SetTimeout(channel.Get(), SO_RCVTIMEO, requestTimeoutSeconds);
    if (::send(channel.Get(), &control, sizeof control, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof control))
        return ERROR_SERVICE_NOT_ACTIVE;
    const ssize_t received = ::recv(channel.Get(), &reply, sizeof reply, 0);
    if (received == static_cast<ssize_t>(sizeof reply))
        return ERROR_SUCCESS;
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    // The dispatcher ended while the control was on its way.
    return ERROR_SERVICE_NOT_ACTIVE;
}

} // namespace win32::detail
