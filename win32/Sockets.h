// The Winsock calls the HTTP client makes on a connection libcurl opened: sockets are numbers
// with Windows' invalid value, failures return SOCKET_ERROR and leave a Winsock code (100xx) as
// the thread's last error.
#pragma once

#include <cstdint>

namespace win32 {

using SOCKET = std::uintptr_t;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
inline constexpr int SOCKET_ERROR = -1;

// A descriptor as libcurl hands it out (-1 for none) as a SOCKET.
constexpr SOCKET SocketFromDescriptor(int descriptor) noexcept {
    return descriptor < 0 ? INVALID_SOCKET : static_cast<SOCKET>(descriptor);
}

// Sends what the socket takes now; the count sent, or SOCKET_ERROR. A connection the peer
// closed is an error, never a signal that ends the process.
int send(SOCKET socket, const char* bytes, int length, int flags) noexcept;
int closesocket(SOCKET socket) noexcept;
// The local port the socket is bound to (getsockname), or 0 when it has none or is no socket.
std::uint16_t SocketLocalPort(SOCKET socket) noexcept;
int WSAGetLastError() noexcept;

} // namespace win32
