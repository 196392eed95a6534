#include "service/SupervisorTesting.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace service_tests {

namespace {

constexpr std::string_view kApplicationPrefix = "service-app: ";

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + program;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    throw std::runtime_error(program + " is not on PATH");
}

} // namespace

std::string NodeProgram() {
    static const std::string node = FindOnPath("node");
    return node;
}

std::string NodeLauncherScript() {
    return "#!/bin/sh\nexec '" + NodeProgram() + "' \"$@\"\n";
}

std::string ServiceFixturePath(const std::string& name) {
    return std::string(ZEL_SERVICE_FIXTURES_DIR) + "/" + name;
}

bool WaitForLines(testing_support::RecordedLog& log,
                  const std::function<bool(const LogLines&)>& done,
                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done(log.Lines()))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::size_t CountLines(const LogLines& lines, std::string_view line) {
    std::size_t count = 0;
    for (const std::string& text : lines)
        count += text == line;
    return count;
}

std::size_t CountLinesStartingWith(const LogLines& lines, std::string_view prefix) {
    std::size_t count = 0;
    for (const std::string& text : lines)
        count += text.starts_with(prefix);
    return count;
}

std::string ApplicationOutput(const LogLines& lines) {
    std::string output;
    for (const std::string& text : lines)
        if (text.starts_with(kApplicationPrefix))
            output.append(text, kApplicationPrefix.size());
    return output;
}

std::vector<int> DemoAppProcessIds(const LogLines& lines) {
    static const std::regex announcement("demo-app: pid ([0-9]+) starting");
    const std::string output = ApplicationOutput(lines);
    std::vector<int> processIds;
    for (std::sregex_iterator match(output.begin(), output.end(), announcement), end; match != end;
         ++match)
        processIds.push_back(std::stoi((*match)[1].str()));
    return processIds;
}

bool ProcessEntryExists(int processId) {
    return std::filesystem::exists("/proc/" + std::to_string(processId));
}

std::size_t ZombieChildren() {
    const std::string parent = std::to_string(::getpid());
    std::size_t zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue; // ended meanwhile
        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state, parentId;
        fields >> state >> parentId;
        zombies += state == "Z" && parentId == parent;
    }
    return zombies;
}

} // namespace service_tests
