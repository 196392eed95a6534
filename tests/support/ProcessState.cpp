#include "support/ProcessState.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

namespace {

// The fields of /proc/<id>/stat after the command name, from the state on; empty when the
// process has gone.
std::string FieldsAfterName(int processId) {
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name in parentheses may hold blanks and parentheses itself.
    const std::size_t nameEnd = text.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= text.size() ? ""
                                                                      : text.substr(nameEnd + 2);
}

} // namespace

char ProcessState(int processId) {
    const std::string fields = FieldsAfterName(processId);
    return fields.empty() ? 0 : fields[0];
}

bool HasEnded(int processId) {
    const char state = ProcessState(processId);
    return state == 0 || state == 'Z';
}

bool EndsWithin(int processId, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!HasEnded(processId) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return HasEnded(processId);
}

std::vector<int> RunningGroupMembers(int group) {
    std::vector<int> members;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::istringstream fields(FieldsAfterName(std::stoi(name)));
        char state = 0;
        int parent = 0;
        int memberOf = 0;
        if (fields >> state >> parent >> memberOf && memberOf == group && state != 'Z')
            members.push_back(std::stoi(name));
    }
    return members;
}

std::vector<int> GroupMembersAfter(int group, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<int> members = RunningGroupMembers(group);
    while (!members.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        members = RunningGroupMembers(group);
    }
    return members;
}

} // namespace testing_support
