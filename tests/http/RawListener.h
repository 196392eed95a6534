// Plain sockets on 127.0.0.1 for what the test servers cannot show: the exact bytes of a request
// head, a listener whose queue is full so that a connection attempt never completes, and a proxy
// that offers two authentication schemes to see which one a client takes.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// A proxy that asks for credentials by Digest and Basic at once: a request without
// Proxy-Authorization gets 407 with both challenges, one with it gets 200, each on a connection
// kept open. It records the scheme of each request's Proxy-Authorization.
class ChallengingProxy {
public:
    ChallengingProxy();
    ~ChallengingProxy();
    ChallengingProxy(const ChallengingProxy&) = delete;
    ChallengingProxy& operator=(const ChallengingProxy&) = delete;

    int Port() const { return port_; }
    // Stops serving; one entry per request answered: its scheme, or "none".
    const std::vector<std::string>& Attempts();

private:
    void Serve();

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::vector<std::string> attempts_;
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

// A port that refuses connections for as long as this lives: bound, so no one else can take it,
// but not listening. A port released after its bind could be taken by a test running beside.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace http_tests
