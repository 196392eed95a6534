// Plain sockets on 127.0.0.1 for what the test servers cannot show: the exact bytes of a request
// head, and a listener whose queue is full so that a connection attempt never completes.
#pragma once

#include <string>
#include <thread>

namespace http_tests {

// Accepts one connection, records the request head (through the empty line) and answers with
// `response`, then closes.
class RawListener {
public:
    explicit RawListener(std::string response = "HTTP/1.1 204 No Content\r\n"
                                                "Content-Length: 0\r\nConnection: close\r\n\r\n");
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int Port() const { return port_; }
    // Waits for the connection to be served.
    const std::string& RequestHead();

private:
    int listener_ = -1;
    int port_ = 0;
    std::string response_;
    std::string head_;
    std::thread thread_;
};

// Listens without accepting and with its one queue place taken, so the next connection attempt
// to it gets no answer.
class FullListener {
public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int queued_ = -1;
    int port_ = 0;
};

// A port with nothing listening on it (taken from the system, then released).
int UnusedPort();

} // namespace http_tests
