#include "service/ServiceMachine.h"

#include "platform/ConfigurationKey.h"
#include "service/ServiceSettings.h"
#include "service/SupervisorTesting.h"
#include "support/ArchiveWriter.h"
#include "support/FreePort.h"
#include "support/NodeServer.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace service_tests {

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A closed socket when it goes.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

std::string FileText(const std::string& path) {
    return ReadBytes(path);
}

std::optional<std::string> HttpGet(std::uint16_t port, const std::string& path) {
    Socket socket;
    const sockaddr_in address = Loopback(port);
    timeval timeout{5, 0};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return std::nullopt;
    std::string response;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(socket.Get(), buffer, sizeof buffer, 0)) > 0;)
        response.append(buffer, static_cast<std::size_t>(got));
    const std::size_t body = response.find("\r\n\r\n");
    if (!response.starts_with("HTTP/1.1 200") || body == std::string::npos)
        return std::nullopt;
    return response.substr(body + 4);
}

ServiceMachine::ServiceMachine() : applicationPort_(testing_support::FreeLoopbackPort()) {
    SetDirectorySetting("Nerio", install_.Path());
    std::filesystem::create_directories(install_ / "cert");
    std::filesystem::copy_file(CertificateFile("client.crt"), install_ / "cert/auth_cert.crt");
    std::filesystem::copy_file(CertificateFile("ca.crt"), install_ / "cert/ca.crt");
    std::filesystem::copy_file(CertificateFile("client.key"), install_ / "cert/auth_key.key");
    SetMastheadStorage(storage_.Path());
    SetSetting("Nerio", "Monitor", "Port", std::to_string(applicationPort_));
    SetSetting("NerioService", "Gather", "IntervalMinutes", "0");
    WriteMasthead(Masthead());
    PublishSite(1, "first");
}

void ServiceMachine::SetSetting(const char* application, const char* module, const char* variable,
                                const std::string& value) {
    ASSERT_TRUE(WriteConfigurationString(2, application, module, variable, value));
}

MastheadChoice ServiceMachine::Masthead() {
    MastheadChoice choice;
    choice.gatherURL =
        "https://127.0.0.1:" + std::to_string(server_.FilePort()) + "/cgi-bin/gather";
    return choice;
}

void ServiceMachine::WriteMasthead(const MastheadChoice& choice) {
    service_tests::WriteMasthead(storage_.Path(), choice);
}

void ServiceMachine::PublishSite(std::uint32_t version, const std::string& mark) {
    const std::string application = work_ / ("app-" + std::to_string(version));
    std::filesystem::create_directories(application);
    const std::string demo = testing_support::ServerFixturePath("demo-app");
    for (const char* name : {"index.js", "package.json"})
        std::filesystem::copy_file(demo + "/" + name, application + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    std::ofstream(application + "/MARK") << mark;
    const std::string archive = application + ".zelarchive";
    testing_support::WriteFolderArchive(application, archive);
    // This machine's node, copied beside and renamed into place as the server wants.
    const std::string node = server_.SiteFolder() + "/node-win-x64.exe";
    std::filesystem::copy_file(NodeProgram(), node + ".new",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(node + ".new", node);
    server_.WriteContent("service-app.zelarchive", ReadBytes(archive));
    server_.Describe(
        R"({"sites":[{"id":42,"name":"Nerio Common","version":)" + std::to_string(version) +
        R"(,"files":[{"name":"node-win-x64.exe"},{"name":"service-app.zelarchive"}]}]})");
}

std::string ServiceMachine::WrapperLog() const {
    return ReadBytes(install_ / "service-wrapper.log");
}

std::string ServiceMachine::ApplicationLog() const {
    return ReadBytes(install_ / "Nerio/logs/service-app.log");
}

} // namespace service_tests
