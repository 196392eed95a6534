#include "support/NodeServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

// A server that has not reported its ports by then is taken for hung (a loaded machine running
// sanitized tests in parallel can be slow to start node).
constexpr std::chrono::seconds StartLimit{30};

void CloseDescriptor(int& descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

std::map<std::string, int> ParsePorts(const std::string& line) {
    static const std::regex member(R"re("([^"\\]+)"\s*:\s*(\d{1,5})\b)re");
    std::map<std::string, int> ports;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), member);
         it != std::sregex_iterator(); ++it)
        ports[(*it)[1].str()] = std::stoi((*it)[2].str());
    return ports;
}

} // namespace

std::string ServerFixturePath(const std::string& relativePath) {
    return std::string(ZEL_SERVER_FIXTURES_DIR) + "/" + relativePath;
}

NodeServer::NodeServer(const std::string& script, const std::vector<std::string>& arguments,
                       const EnvironmentChanges& environment, const std::string& workingDirectory) {
    int inputPipe[2];
    int outputPipe[2];
    if (::pipe2(inputPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
        ::close(inputPipe[0]);
        ::close(inputPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    input_ = inputPipe[1];
    output_ = outputPipe[0];

    std::vector<std::string> argumentTexts{"node", script};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = ChangedEnvironment(environment);
    std::vector<char*> argv = ExecPointers(argumentTexts);
    std::vector<char*> envp = ExecPointers(environmentTexts);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, "node", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inputPipe[0]);
    ::close(outputPipe[1]);
    if (spawned != 0) {
        CloseDescriptor(input_);
        CloseDescriptor(output_);
        throw std::runtime_error("cannot start node: " + std::string(std::strerror(spawned)));
    }
    processId_ = child;
    try {
        ReadPortsLine(script);
    } catch (...) {
        Stop();
        CloseDescriptor(input_);
        CloseDescriptor(output_);
        throw;
    }
}

NodeServer::~NodeServer() {
    Stop();
    CloseDescriptor(input_);
    CloseDescriptor(output_);
}

void NodeServer::ReadPortsLine(const std::string& script) {
    const auto deadline = std::chrono::steady_clock::now() + StartLimit;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error(script + " reported no ports within " +
                                     std::to_string(StartLimit.count()) + " s");
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t count = ::read(output_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int code = Wait();
            throw std::runtime_error(script + " ended before reporting its ports, exit code " +
                                     std::to_string(code));
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.starts_with("{")) {
                portsLine_ = std::move(line);
                ports_ = ParsePorts(portsLine_);
                return;
            }
        }
    }
}

int NodeServer::Port(const std::string& name) const {
    const auto found = ports_.find(name);
    if (found == ports_.end())
        throw std::out_of_range("no port \"" + name + "\" in " + portsLine_);
    return found->second;
}

void NodeServer::CloseInput() {
    CloseDescriptor(input_);
}

int NodeServer::Wait(std::chrono::milliseconds limit) {
    if (exitCode_)
        return *exitCode_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(processId_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
        ::kill(processId_, SIGKILL);
        while ((ended = ::waitpid(processId_, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    exitCode_ = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *exitCode_;
}

int NodeServer::Stop() {
    if (!exitCode_)
        ::kill(processId_, SIGTERM);
    return Wait();
}

} // namespace testing_support
