// The options of the test tools' commands: "--name value" pairs and flags, each command saying
// which it takes; anything else is a usage error.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// A command line the command does not take; tools print their usage with it.
class CommandUsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class CommandOptions {
public:
    // The arguments from `first` on.
    CommandOptions(int argc, char** argv, int first, const std::set<std::string>& valued,
                   const std::set<std::string>& flags) {
        for (int i = first; i < argc; ++i) {
            std::string name = argv[i];
            if (flags.count(name)) {
                values_.emplace(name, "");
            } else if (!valued.count(name)) {
                throw CommandUsageError("unexpected argument " + name);
            } else if (i + 1 == argc) {
                throw CommandUsageError(name + " needs a value");
            } else {
                values_.emplace(name, argv[++i]);
            }
        }
    }
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    std::string Required(const std::string& name) const {
        auto found = values_.find(name);
        if (found == values_.end())
            throw CommandUsageError(name + " is required");
        return found->second;
    }
    std::string Optional(const std::string& name, std::string fallback) const {
        auto found = values_.find(name);
        return found == values_.end() ? fallback : found->second;
    }
    // Sets `target` to the converted value when the option was given.
    template <class T, class Convert>
    void Set(const std::string& name, T& target, Convert convert) const {
        if (auto found = values_.find(name); found != values_.end())
            target = convert(found->second);
    }
    void Set(const std::string& name, std::string& target) const {
        Set(name, target, [](const std::string& value) { return value; });
    }
    std::vector<std::string> All(const std::string& name) const {
        std::vector<std::string> all;
        for (auto [at, end] = values_.equal_range(name); at != end; ++at)
            all.push_back(at->second);
        return all;
    }

private:
    std::multimap<std::string, std::string> values_;
};

} // namespace testing_support
