// Internal to the stand-in: the children a process started inside a ChildLifetimeScope, each with
// the job that holds what it starts (ChildJob.h), known to the process itself so that what they
// started ends with them and with it however it exits, and, for a running service, kept in
// "jobs" in the service's folder, so that a start after the service was killed ends what those
// jobs hold and nothing else. A process is ended only where it can be shown, at the signal, to
// be such a child or to descend from one: a member of its job, or, for a child that has no job,
// a process whose chain of parents reaches the child, or a member of the child's group while the
// child, not yet reaped, holds the group's id.
#pragma once

#include "win32/internal/ServiceRuntime.h"

#include <string>
#include <vector>

namespace win32::detail {

// The jobs `folder` records, made in the boot that runs now; nothing when there is no record, it
// does not read, or it is of another boot.
std::vector<std::string> ReadRecordedJobs(const std::string& folder);
// Replaces the record; a Win32 code.
std::uint32_t WriteRecordedJobs(const std::string& folder, const std::vector<std::string>& jobs);

// The job a ChildLifetimeScope made on the calling thread ("" when it could make none) and no
// child was recorded in yet: kept until RecordChild finds the child in it, or, empty, until the
// same thread spawns again (its spawn has ended: the child joined or never will) or the
// recording ends. Removes that thread's earlier unclaimed jobs that are empty.
void KeepUnclaimedJob(const std::string& job);

// From the dispatcher's start until the service records that it stopped, the jobs of this
// process's children are recorded in `folder`.
void BeginRecordingChildJobs(const std::string& folder);
// Ends the recording and forgets the record: a service that stops ends its children itself.
// Removes the jobs of the children it ended, waiting a little for them to empty.
void EndRecordingChildJobs();
// Records this process's child `processId`, just spawned in a ChildLifetimeScope, with its job,
// in this process and, while recording, in the folder. `scopeJob` is the job of the scope it
// was forked in, taken when the child is in no job any more (it ended at once: what it started
// is still in that job). Jobs left empty by earlier children are
// removed, so that nothing grows with restarts. A child with no job that leads no group of its
// own is none of these.
void RecordChild(int processId, const std::string& scopeJob);
// Ends (SIGKILL) the recorded child `processId`, running or ended, and what it started; false
// when the signal could not be sent (no such child, or its job is gone). Its job is removed once
// it is empty: at the next RecordChild, at the end of the recording, at exit.
bool EndChild(int processId);
// Ends (SIGKILL) every recorded child and what they started, as a job object ends a process's
// children with it. Never the caller.
void EndOwnChildren();

// Ends (SIGKILL) what each job recorded in `folder` holds and removes the job, when `ended`, a
// service process that ended without reporting that it stopped, no longer runs. Only jobs that
// process made are reached (ChildJob.h, IsChildJobOf), whatever else the record names. Nothing
// happens while it runs, nor to the caller.
void EndRecordedChildJobs(const std::string& folder, const ProcessStamp& ended);
// Removes the record.
void ForgetChildJobs(const std::string& folder);

} // namespace win32::detail
