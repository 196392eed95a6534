#include "RawListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace http_tests {

namespace {

// A socket bound to 127.0.0.1 on a free port, listening with `backlog`.
int Listen(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

RawListener::RawListener(std::string response) : response_(std::move(response)) {
    listener_ = Listen(1, port_);
    thread_ = std::thread([this] {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1)
            return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        char buffer[4096];
        while (head_.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 10000) != 1)
                break;
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            head_.append(buffer, static_cast<std::size_t>(count));
        }
        head_.resize(std::min(head_.size(), head_.find("\r\n\r\n") + 4));
        static_cast<void>(::send(connection, response_.data(), response_.size(), MSG_NOSIGNAL));
        ::close(connection);
    });
}

RawListener::~RawListener() {
    if (thread_.joinable())
        thread_.join();
    ::close(listener_);
}

const std::string& RawListener::RequestHead() {
    if (thread_.joinable())
        thread_.join();
    return head_;
}

FullListener::FullListener() {
    listener_ = Listen(0, port_);
    queued_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (::connect(queued_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot fill the listener's queue");
}

FullListener::~FullListener() {
    ::close(queued_);
    ::close(listener_);
}

int UnusedPort() {
    int port = 0;
    ::close(Listen(1, port));
    return port;
}

} // namespace http_tests
