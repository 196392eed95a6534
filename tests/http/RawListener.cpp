#include "RawListener.h"

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace http_tests {

namespace {

// A socket bound to 127.0.0.1 on a free port; listening with `backlog` unless it is negative.
int BindLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (backlog >= 0 && ::listen(fd, backlog) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot bind on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

RawListener::RawListener(std::string response) : response_(std::move(response)) {
    listener_ = BindLoopback(1, port_);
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

ChallengingProxy::ChallengingProxy() {
    listener_ = BindLoopback(8, port_);
    thread_ = std::thread([this] { Serve(); });
}

ChallengingProxy::~ChallengingProxy() {
    Attempts();
    ::close(listener_);
}

const std::vector<std::string>& ChallengingProxy::Attempts() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    return attempts_;
}

namespace {

// The first word of the head's Proxy-Authorization value, or "none".
std::string AuthorizationScheme(const std::string& head) {
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string name = "\r\nproxy-authorization:";
    std::size_t at = lower.find(name);
    if (at == std::string::npos)
        return "none";
    at = head.find_first_not_of(' ', at + name.size());
    return head.substr(at, head.find_first_of(" \r", at) - at);
}

} // namespace

void ChallengingProxy::Serve() {
    static const std::string challenge = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                         "Proxy-Authenticate: Digest realm=\"nerio-test\", "
                                         "nonce=\"5f1e2d3c4b5a6978\", qop=\"auth\"\r\n"
                                         "Proxy-Authenticate: Basic realm=\"nerio-test\"\r\n"
                                         "Content-Length: 0\r\n\r\n";
    static const std::string granted = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    struct Connection {
        int socket;
        std::string received;
    };
    std::vector<Connection> connections;
    while (!stopping_) {
        std::vector<pollfd> waiting{{listener_, POLLIN, 0}};
        for (const Connection& connection : connections)
            waiting.push_back({connection.socket, POLLIN, 0});
        if (::poll(waiting.data(), waiting.size(), 50) <= 0)
            continue;
        if (waiting[0].revents != 0) {
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket >= 0)
                connections.push_back({socket, {}});
        }
        for (std::size_t i = 1; i < waiting.size(); ++i) {
            if (waiting[i].revents == 0)
                continue;
            Connection& connection = connections[i - 1];
            char buffer[4096];
            const ssize_t count = ::recv(connection.socket, buffer, sizeof buffer, 0);
            if (count <= 0) {
                ::close(connection.socket);
                connection.socket = -1;
                continue;
            }
            connection.received.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t end;
                 (end = connection.received.find("\r\n\r\n")) != std::string::npos;) {
                const std::string head = connection.received.substr(0, end + 2);
                connection.received.erase(0, end + 4);
                attempts_.push_back(AuthorizationScheme(head));
                const std::string& answer = attempts_.back() == "none" ? challenge : granted;
                static_cast<void>(
                    ::send(connection.socket, answer.data(), answer.size(), MSG_NOSIGNAL));
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.socket < 0; });
    }
    for (const Connection& connection : connections)
        ::close(connection.socket);
}

FullListener::FullListener() {
    listener_ = BindLoopback(0, port_);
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

ClosedPort::ClosedPort() {
    socket_ = BindLoopback(-1, port_);
}

ClosedPort::~ClosedPort() {
    ::close(socket_);
}

} // namespace http_tests
