// Internal to the stand-in: what /proc tells of other processes (state, group, session, start
// time), and ending chosen members of a session without ever reaching a process that took an
// id after it was looked at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace win32::detail {

// Fields 3 (state), 4 (parent), 5 (process group), 6 (session) and 22 (start time in clock ticks
// since boot) of /proc/<pid>/stat.
struct ProcessState {
    char state = 0;
    int parent = 0;
    int group = 0;
    int session = 0;
    std::uint64_t startTime = 0;
};
// False when the process is gone (or /proc cannot be read).
bool ReadProcessState(int processId, ProcessState& read);

// The id of the running boot: start times count from it.
const std::string& BootId();

// Sends SIGKILL to every process of `session` that `chosen` picks, never to the caller. Passes
// repeat until one finds nothing new: a process killed while it forked may leave a child that
// the pass had already gone by. Each signal goes through a pidfd opened before the process is
// looked at again, so an id that another process took meanwhile is never signalled.
void KillSessionMembers(int session, const std::function<bool(const ProcessState&)>& chosen);

// Sends SIGKILL to `root`, the run of it that started at `rootStartTime`, and to every process
// that descends from it, never to the caller, with passes as above; all are stopped first, so
// that none ends before the chains through it were followed. A process descends when its chain
// of parents reaches the root and no parent on the way started after its child: a parent's id
// that another process took after the parent ended is no link of the chain. What lost its parent
// (an orphan, adopted by another process) descends from its new parent only.
void KillProcessTree(int root, std::uint64_t rootStartTime);

} // namespace win32::detail
