#include "support/ProcessState.h"

#include <fstream>
#include <string>
#include <thread>

namespace testing_support {

char ProcessState(int processId) {
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name in parentheses may hold blanks and parentheses itself.
    const std::size_t nameEnd = text.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= text.size() ? 0 : text[nameEnd + 2];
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

} // namespace testing_support
