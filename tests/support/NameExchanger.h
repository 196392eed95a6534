// Another account beside the service: a process of `nobody` that swaps two entries of a folder it
// may write, again and again, between any two steps of whatever the service does there.
#pragma once

#include <string>
#include <sys/types.h>

namespace testing_support {

// The user and group id the suite's other account runs as.
constexpr uid_t kNobody = 65534;

class NameExchanger {
public:
    // Starts a process of `nobody` that exchanges the entries `first` and `second` of `folder`
    // (renameat2 with RENAME_EXCHANGE, each name keeps its place and takes the other's entry) as
    // fast as it can, until it is stopped; while one of the names is missing it tries again.
    // Returns once it has made its first exchange, or has failed to (Started() is then false).
    // `folder` must be writable by nobody; it is opened here, so nobody need not reach it by its
    // path.
    NameExchanger(const std::string& folder, const std::string& first, const std::string& second);
    ~NameExchanger();
    NameExchanger(const NameExchanger&) = delete;
    NameExchanger& operator=(const NameExchanger&) = delete;

    bool Started() const { return started_; }
    // The exchanges made so far.
    long Exchanges() const;
    // Stops the process and waits for it.
    void Stop();

private:
    pid_t child_ = -1;
    long* exchanges_ = nullptr; // shared with the process
    bool started_ = false;
};

} // namespace testing_support
