#include "win32/Sockets.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/internal/ErrnoMapping.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace win32 {

int send(SOCKET socket, const char* bytes, int length, int flags) noexcept {
    if (std::uint32_t injected = TakeInjectedFailure("send")) {
        SetLastError(injected);
        return SOCKET_ERROR;
    }
    if (socket == INVALID_SOCKET || length < 0) {
        SetLastError(length < 0 ? WSAEINVAL : WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    ssize_t sent;
    do
        sent = ::send(static_cast<int>(socket), bytes, static_cast<std::size_t>(length),
                      flags | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        SetLastError(Win32ErrorFromErrno(errno, OperationFamily::Socket));
        return SOCKET_ERROR;
    }
    return static_cast<int>(sent);
}

int closesocket(SOCKET socket) noexcept {
    if (socket == INVALID_SOCKET) {
        SetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    // Linux releases the descriptor even when close reports an error: never retry it.
    if (::close(static_cast<int>(socket)) != 0 && errno != EINTR) {
        SetLastError(Win32ErrorFromErrno(errno, OperationFamily::Socket));
        return SOCKET_ERROR;
    }
    return 0;
}

std::uint16_t SocketLocalPort(SOCKET socket) noexcept {
    if (socket == INVALID_SOCKET)
        return 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), &length) !=
        0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

int WSAGetLastError() noexcept {
    return static_cast<int>(GetLastError());
}

} // namespace win32
