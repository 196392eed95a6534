// Failures of the socket calls the HTTP client makes itself (the back channel), by Winsock code.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/core/ExceptionPL.h"
#include "foundation/core/TextRange.h"
#include "win32/Sockets.h"

#include <cstdint>

class SocketError : public ExceptionPL {
public:
    // "Socket Error: " and the Windows description of the code.
    explicit SocketError(std::int32_t code);
    std::int32_t Code() const noexcept { return code_; }

private:
    std::int32_t code_;
};
// Interrupted, or another blocking call in progress.
class SocketBusyError : public DebuggableException {};
class SocketFileLimit : public DebuggableException {};
// A condition of the machine, not a fault of the program: no crash dump.
class SocketAddrInUse : public NonDumpableDebuggableException {};

[[noreturn]] void ThrowSocketError(std::int32_t code);
// A result of SOCKET_ERROR throws for the thread's Winsock error.
void CheckSocketResult(int result);
// One send of the range with the flags; the range starts after what was sent.
void SocketSend(win32::SOCKET socket, TextRange& bytes, int flags);
