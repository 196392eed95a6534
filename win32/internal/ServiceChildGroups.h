// Internal to the stand-in: the process groups that a process's children lead, known to the
// process itself, so that what they started ends with it however it exits, and, for a running
// service, kept in "groups" in the service's folder, so that a start after the service was killed
// ends what those groups left and nothing else. A session id names nothing once the session is
// empty, and the next session to take that number may be anyone's; a group is known by its leader's
// id, start time and boot, and its id stays taken while any member of it lives.
#pragma once

#include "win32/internal/ServiceRuntime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win32::detail {

// A group as "groups" keeps it: its id, its leader's start time and the boot.
struct RecordedGroup {
    int group = 0;
    std::uint64_t leaderStartTime = 0;
    std::string bootId;
};
// What `folder` records; nothing when there is no record or it does not read.
std::vector<RecordedGroup> ReadRecordedGroups(const std::string& folder);
// Replaces the record; a Win32 code.
std::uint32_t WriteRecordedGroups(const std::string& folder,
                                  const std::vector<RecordedGroup>& groups);

// From the dispatcher's start until the service records that it stopped, the groups this
// process's children lead are recorded in `folder`.
void BeginRecordingChildGroups(const std::string& folder);
// Ends the recording and forgets the groups: a service that stops ends them itself.
void EndRecordingChildGroups();
// Records the group that this process's child `leader` leads, in this process and, while
// recording, in the folder; dropped are the groups that no member is left of, so that neither
// record grows with restarts. A child that leads no group of its own is none of these.
void RecordChildGroup(int leader);
// Ends (SIGKILL) what is left in this process's session of the groups its children lead, as a
// job object ends a process's children and what they started with it: a group whose leader's id
// another process holds now is not this process's. Never the caller.
void EndOwnChildGroups();

// Ends (SIGKILL) the members of each group recorded in `folder` that are still in the session
// of `ended`, a service process that ended without reporting that it stopped: a group whose
// leader's id another process holds now is not the service's. Nothing happens while `ended`
// runs, nor to the caller.
void EndRecordedChildGroups(const std::string& folder, const ProcessStamp& ended);
// Removes the record.
void ForgetChildGroups(const std::string& folder);

} // namespace win32::detail
