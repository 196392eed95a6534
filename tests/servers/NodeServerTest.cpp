#include "support/NodeServer.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::NodeServer;
using testing_support::ServerFixturePath;

// A process that has ended, also one that nobody reaped yet.
bool HasEnded(int processId) {
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
}

bool EndsWithin(int processId, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!HasEnded(processId)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(NodeServerTest, ReadsEveryReportedPort) {
    NodeServer server(ServerFixturePath("http-test-server.js"));

    for (const char* name : {"http", "backchannel", "proxy", "control"}) {
        EXPECT_GT(server.Port(name), 0) << name;
        EXPECT_THAT(server.PortsLine(), testing::HasSubstr("\"" + std::string(name) + "\":" +
                                                           std::to_string(server.Port(name))));
    }
    EXPECT_THROW(server.Port("htt"), std::out_of_range);
}

TEST(NodeServerTest, StopEndsTheServerCleanlyAndReapsIt) {
    NodeServer server(ServerFixturePath("http-test-server.js"));
    const int processId = server.ProcessId();

    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(::kill(processId, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(NodeServerTest, ServerEndsWhenItsInputCloses) {
    for (const char* script : {"http-test-server.js", "demo-app"}) {
        NodeServer server(ServerFixturePath(script), {}, {{"APP_PORT", "0"}});
        server.CloseInput();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(server.Wait(), 0) << script;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << script;
    }
}

TEST(NodeServerTest, ProgramEndingBeforeItsPortsLineThrowsWithItsExitCode) {
    // A certificate without its key is a usage error: exit code 2.
    EXPECT_THAT(
        [] {
            NodeServer(ServerFixturePath("http-test-server.js"), {"--cert", "server.crt"});
        },
        testing::ThrowsMessage<std::runtime_error>(
            testing::HasSubstr("ended before reporting its ports, exit code 2")));
}

TEST(NodeServerTest, ServerOfATestProcessThatDiesEndsToo) {
    int reportPipe[2];
    ASSERT_EQ(::pipe(reportPipe), 0);
    const pid_t testProcess = ::fork();
    ASSERT_GE(testProcess, 0);
    if (testProcess == 0) {
        // A test that crashes: no destructor runs, the kernel closes the server's input.
        auto* server = new NodeServer(ServerFixturePath("http-test-server.js"));
        const int processId = server->ProcessId();
        (void)!::write(reportPipe[1], &processId, sizeof processId);
        ::_exit(1);
    }
    ::close(reportPipe[1]);
    int serverProcess = 0;
    const bool reported = ::read(reportPipe[0], &serverProcess, sizeof serverProcess) ==
                          static_cast<ssize_t>(sizeof serverProcess);
    ::close(reportPipe[0]);
    ::waitpid(testProcess, nullptr, 0);

    ASSERT_TRUE(reported);
    EXPECT_TRUE(EndsWithin(serverProcess, std::chrono::seconds(5)));
}

} // namespace
