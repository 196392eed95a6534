// A stranger's daemon, for tests that a sweep by id reaches no process of another program: made
// the classic way (fork, setsid, fork, the middle process ends), so its session's id is that of a
// process that has ended; optionally it leads a group of its own. Whatever ids the kernel hands
// out: a test makes a record name these ids, as if the daemon had taken those of an ended
// process, instead of waiting for the kernel to give them.
#pragma once

#include <string>

namespace testing_support {

class DaemonInSession {
public:
    // `ownGroup` false: the daemon stays in its session leader's group.
    explicit DaemonInSession(bool ownGroup);
    ~DaemonInSession(); // kills and reaps the daemon
    DaemonInSession(const DaemonInSession&) = delete;
    DaemonInSession& operator=(const DaemonInSession&) = delete;

    // 0 when it could not be made; then Failure() says why.
    int ProcessId() const { return daemon_; }
    int Session() const { return session_; }
    int Group() const { return group_; }
    const std::string& Failure() const { return failure_; }

private:
    int daemon_ = 0;
    int session_ = 0;
    int group_ = 0;
    std::string failure_;
};

} // namespace testing_support
