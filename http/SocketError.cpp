#include "http/SocketError.h"

#include "foundation/core/WindowsError.h"
#include "win32/ErrorCodes.h"

#include <algorithm>
#include <climits>

SocketError::SocketError(std::int32_t code)
    : ExceptionPL([code] {
          AutoUString<UTF8> message("Socket Error: ");
          message.Append(DescribeWindowsError(static_cast<win32::DWORD>(code)));
          return message;
      }()),
      code_(code) {}

void ThrowSocketError(std::int32_t code) {
    switch (static_cast<std::uint32_t>(code)) {
    case win32::WSAEINTR:
    case win32::WSAEINPROGRESS:
        throw SocketBusyError();
    case win32::WSAEADDRINUSE:
        throw SocketAddrInUse();
    case win32::WSAEMFILE:
        throw SocketFileLimit();
    default:
        throw SocketError(code);
    }
}

void CheckSocketResult(int result) {
    if (result == win32::SOCKET_ERROR)
        ThrowSocketError(win32::WSAGetLastError());
}

void SocketSend(win32::SOCKET socket, TextRange& bytes, int flags) {
    const int length = static_cast<int>(std::min<std::size_t>(bytes.Length(), INT_MAX));
    const int sent = win32::send(socket, bytes.begin, length, flags);
    CheckSocketResult(sent);
    bytes.begin += sent;
}
