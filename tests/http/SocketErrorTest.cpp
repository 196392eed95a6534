#include "http/SocketError.h"

#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The class a failed send is reported as, and its text.
template <typename Error>
std::string SendFailure(std::uint32_t code) {
    win32::FailNextCall("send", code);
    TextRange bytes("x");
    try {
        SocketSend(3, bytes, 0);
    } catch (const Error& error) {
        return error.what();
    }
    return "not thrown";
}

TEST(SocketErrorTest, WinsockCodesBecomeTheirErrorClasses) {
    EXPECT_EQ(SendFailure<SocketBusyError>(win32::WSAEINTR), "class SocketBusyError");
    EXPECT_EQ(SendFailure<SocketBusyError>(win32::WSAEINPROGRESS), "class SocketBusyError");
    EXPECT_EQ(SendFailure<SocketFileLimit>(win32::WSAEMFILE), "class SocketFileLimit");
    EXPECT_EQ(SendFailure<SocketAddrInUse>(win32::WSAEADDRINUSE), "class SocketAddrInUse");
    EXPECT_EQ(SendFailure<SocketError>(win32::WSAEWOULDBLOCK),
              "Socket Error: Windows Error 0x2733: A non-blocking socket operation could not be "
              "completed immediately.");
    EXPECT_NE(dynamic_cast<const NonDumpableException*>(
                  &static_cast<const DebuggableException&>(SocketAddrInUse())),
              nullptr);
}

TEST(SocketErrorTest, ASendAdvancesOverWhatWentOutAndAClosedPeerIsAnErrorNotASignal) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    TextRange bytes("hello");
    SocketSend(win32::SocketFromDescriptor(pair[0]), bytes, 0);
    EXPECT_TRUE(bytes.IsEmpty());
    char received[8] = {};
    EXPECT_EQ(::read(pair[1], received, sizeof received), 5);
    ::close(pair[1]);
    TextRange more("again");
    try {
        SocketSend(win32::SocketFromDescriptor(pair[0]), more, 0);
        ADD_FAILURE() << "sent to a closed peer";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.Code(), static_cast<std::int32_t>(win32::WSAECONNRESET));
    }
    ::close(pair[0]);
}

} // namespace
