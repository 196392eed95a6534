// The handling of signals as a test found it, put back when the test ends, so that a test that
// changes it (ignores a signal, takes it over) leaves the tests after it as they would be.
#pragma once

#include <csignal>
#include <initializer_list>
#include <utility>
#include <vector>

namespace testing_support {

class SavedSignalHandling {
public:
    explicit SavedSignalHandling(std::initializer_list<int> signals) {
        for (int signal : signals) {
            struct sigaction handling {};
            ::sigaction(signal, nullptr, &handling);
            saved_.emplace_back(signal, handling);
        }
    }
    ~SavedSignalHandling() {
        for (const auto& [signal, handling] : saved_)
            ::sigaction(signal, &handling, nullptr);
    }
    SavedSignalHandling(const SavedSignalHandling&) = delete;
    SavedSignalHandling& operator=(const SavedSignalHandling&) = delete;

private:
    std::vector<std::pair<int, struct sigaction>> saved_;
};

} // namespace testing_support
