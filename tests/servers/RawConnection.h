// A TCP connection to 127.0.0.1 that sends and receives bytes exactly as given, for the
// responses an HTTP client would refuse or reshape.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace server_tests {

class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void Send(std::string_view bytes);
    // What arrives next, within `wait`; empty when nothing did or the peer has closed.
    std::string ReceiveSome(std::chrono::milliseconds wait = std::chrono::seconds(5));
    // Everything until the peer closes, or until `limit` has passed.
    std::string ReceiveAll(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads until the bytes received hold `marker` (or `limit` passes), and returns them all.
    std::string ReceiveUntil(std::string_view marker,
                             std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    int socket_ = -1;
};

// The request line and Host header of a GET, as a client would send them.
std::string GetRequest(const std::string& target);

} // namespace server_tests
