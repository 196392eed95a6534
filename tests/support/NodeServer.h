// Runs one of the Node.js test servers of tests/servers/ for a test, and ends it again.
#pragma once

#include "support/ProgramRun.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A file or folder under tests/servers/ in the source tree.
std::string ServerFixturePath(const std::string& relativePath);

// Runs `node <script> <arguments>`: its standard input is a pipe that this object holds, so the
// server ends when the object closes it or when the test process dies in any way; its standard
// error is the test's. The constructor returns once the server has reported its ports (the
// first line on its standard output that begins with '{', a JSON object of names and port
// numbers); it throws std::runtime_error, with nothing left running, when the program ends or
// stays silent before that. The destructor stops and reaps the server.
class NodeServer {
public:
    explicit NodeServer(const std::string& script, const std::vector<std::string>& arguments = {},
                        const EnvironmentChanges& environment = {},
                        const std::string& workingDirectory = {});
    ~NodeServer();
    NodeServer(const NodeServer&) = delete;
    NodeServer& operator=(const NodeServer&) = delete;

    // The port reported under `name`; throws std::out_of_range when none was.
    int Port(const std::string& name) const;
    const std::string& PortsLine() const { return portsLine_; }
    int ProcessId() const { return processId_; }

    // Closes the server's standard input, as the end of the test process would.
    void CloseInput();
    // Waits for the server to end, killing it after `limit`; returns its exit code, or -1 when a
    // signal ended it. Later calls return the same.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // SIGTERM, then Wait.
    int Stop();

private:
    void ReadPortsLine(const std::string& script);

    int processId_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<int> exitCode_;
    std::string portsLine_;
    std::map<std::string, int> ports_;
};

} // namespace testing_support
