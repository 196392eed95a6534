// Internal to the stand-in: the hold a job object has on what a child starts, made of a control
// group (cgroup v2) of its own below the calling process's. A process stays in the group its
// parent was in, whatever process group or session it moves to and whoever becomes its parent
// when that ends, and only an account that may write the control groups (root, or the account
// they were delegated to) can move a process in or out: every member of a child's job is the
// child or descends from it. Where no such group can be made (no cgroup v2 mounted, the
// account may not write below its own group, a kernel without "cgroup.kill"), a child has none.
#pragma once

#include <cstdint>
#include <string>

namespace win32::detail {

// A new, empty job: its control group's folder, or "" when none can be made.
std::string MakeChildJob();
// Opens the job's entrance ("cgroup.procs", close-on-exec) for a forked child to join through
// JoinChildJob; -1 when it cannot be opened.
int OpenChildJobEntrance(const std::string& job);
// In a forked child, between fork and exec (async-signal-safe): moves the calling process into
// the job whose entrance `entrance` is.
void JoinChildJob(int entrance) noexcept;
// The job `processId` is in, among jobs made by MakeChildJob: its folder, or "" when the
// process is in none (or is gone).
std::string ChildJobOf(int processId);
// Whether `job` is the folder of a job that the process `processId`, the one that started at
// `startTime`, made: a path below the control groups' mount through plain names alone (no "."
// nor ".."), whose last name is that process's job's.
bool IsChildJobOf(const std::string& job, int processId, std::uint64_t startTime);
// Ends (SIGKILL) every process in the job at once; false when `job` is no control group (it was
// removed, or the name is another file's).
bool EndChildJob(const std::string& job);
// Waits up to `milliseconds` until no process is left in the job, then removes its control
// group; false when a process is still in it (or it cannot be removed). A job that is gone
// already counts as removed.
bool RemoveChildJob(const std::string& job, unsigned milliseconds);

// For tests of the hold without control groups: while false, no job is made.
void EnableChildJobs(bool enabled);

} // namespace win32::detail
