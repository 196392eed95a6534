// A stranger's daemon that took the ids of an ended process, for tests that a sweep by id reaches
// no process of another program: made the classic way (fork, setsid, fork, the middle process
// ends), with the session's leader given the wanted id through /proc/sys/kernel/ns_last_pid, so
// the daemon's session has that id; optionally the daemon leads a group of a wanted id too.
// Other processes of the machine may fork in between and take the id: each try is repeated, up
// to a bound. Needs root (the tests run as root).
#pragma once

#include <string>

namespace testing_support {

class DaemonInSession {
public:
    // `group` 0: the daemon stays in its session leader's group.
    explicit DaemonInSession(int session, int group = 0);
    ~DaemonInSession(); // kills and reaps the daemon
    DaemonInSession(const DaemonInSession&) = delete;
    DaemonInSession& operator=(const DaemonInSession&) = delete;

    // 0 when it could not be made; then Failure() says why.
    int ProcessId() const { return daemon_; }
    // True when ns_last_pid cannot be written here (no privilege, no such file): a test skips.
    bool Unsupported() const { return unsupported_; }
    const std::string& Failure() const { return failure_; }

private:
    int daemon_ = 0;
    bool unsupported_ = false;
    std::string failure_;
};

} // namespace testing_support
