#include "support/AdoptedProcesses.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace {

// The processes whose parent is this process, from their /proc entries.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t nameEnd = text.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        char state;
        pid_t parent = 0;
        std::istringstream fields(text.substr(nameEnd + 1));
        if (fields >> state >> parent && parent == getpid())
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

} // namespace

AdoptedProcesses::AdoptedProcesses() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

AdoptedProcesses::~AdoptedProcesses() {
    for (std::vector<pid_t> children = Children(); !children.empty(); children = Children()) {
        for (pid_t child : children) {
            kill(child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

bool AdoptedProcesses::WaitForExit(int processId, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t ended = waitpid(processId, nullptr, WNOHANG);
        if (ended == processId || (ended < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace testing_support
