#include "win32/internal/ServiceChildGroups.h"

#include "win32/internal/ProcessTable.h"
#include "win32/internal/SmallFiles.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace win32::detail {

namespace {

constexpr std::string_view groupsMagic = "ZELGRP 1";
constexpr char groupsFileName[] = "/groups";

// The service's own threads may spawn at the same time.
std::mutex recordingLock;
std::string recordingFolder;          // empty while not recording
std::vector<RecordedGroup> ownGroups; // whether recording or not

bool HasMembers(const RecordedGroup& recorded) {
    return recorded.bootId == BootId() && (::kill(-recorded.group, 0) == 0 || errno != ESRCH);
}

// Those of `recorded` that have members left, with `added` in place of an earlier entry of its
// group.
std::vector<RecordedGroup> WithGroup(const std::vector<RecordedGroup>& recorded,
                                     const RecordedGroup& added) {
    std::vector<RecordedGroup> groups;
    for (const RecordedGroup& group : recorded) {
        if (HasMembers(group) && group.group != added.group)
            groups.push_back(group);
    }
    groups.push_back(added);
    return groups;
}

// A leader's id that another process holds now names that process's group.
bool IsStillTheGroup(const RecordedGroup& recorded) {
    ProcessState leader;
    const bool idTaken =
        ReadProcessState(recorded.group, leader) && leader.startTime != recorded.leaderStartTime;
    return recorded.bootId == BootId() && !idTaken;
}

// Ends the members of `groups` (those still the recorded ones) that are in `session`.
void EndGroupMembers(int session, const std::vector<RecordedGroup>& groups) {
    std::set<int> ended;
    for (const RecordedGroup& recorded : groups) {
        if (IsStillTheGroup(recorded))
            ended.insert(recorded.group);
    }
    if (ended.empty())
        return;
    KillSessionMembers(session,
                       [&](const ProcessState& member) { return ended.contains(member.group); });
}

} // namespace

std::vector<RecordedGroup> ReadRecordedGroups(const std::string& folder) {
    std::vector<RecordedGroup> groups;
    std::string content;
    if (!ReadSmallFile(folder + groupsFileName, content) ||
        content.compare(0, groupsMagic.size(), groupsMagic) != 0)
        return groups;
    std::istringstream lines(content.substr(groupsMagic.size()));
    for (RecordedGroup read; lines >> read.group >> read.leaderStartTime >> read.bootId;)
        groups.push_back(read);
    return groups;
}

std::uint32_t WriteRecordedGroups(const std::string& folder,
                                  const std::vector<RecordedGroup>& groups) {
    std::ostringstream text;
    text << groupsMagic << '\n';
    for (const RecordedGroup& group : groups)
        text << group.group << ' ' << group.leaderStartTime << ' ' << group.bootId << '\n';
    return ReplaceSmallFile(folder + groupsFileName, text.str(), 0600);
}

void BeginRecordingChildGroups(const std::string& folder) {
    std::lock_guard hold(recordingLock);
    recordingFolder = folder;
}

void EndRecordingChildGroups() {
    std::lock_guard hold(recordingLock);
    if (!recordingFolder.empty())
        ForgetChildGroups(recordingFolder);
    recordingFolder.clear();
}

void RecordChildGroup(int leader) {
    ProcessState state;
    if (leader <= 0 || !ReadProcessState(leader, state) || state.group != leader)
        return;
    const RecordedGroup added{leader, state.startTime, BootId()};
    std::lock_guard hold(recordingLock);
    ownGroups = WithGroup(ownGroups, added);
    if (!recordingFolder.empty())
        WriteRecordedGroups(recordingFolder, WithGroup(ReadRecordedGroups(recordingFolder), added));
}

void EndOwnChildGroups() {
    std::vector<RecordedGroup> groups;
    {
        std::lock_guard hold(recordingLock);
        groups = ownGroups;
    }
    EndGroupMembers(static_cast<int>(::getsid(0)), groups);
}

void EndRecordedChildGroups(const std::string& folder, const ProcessStamp& ended) {
    if (ended.processId <= 0 || ended.bootId != BootId() || IsProcessRunning(ended))
        return;
    EndGroupMembers(ended.processId, ReadRecordedGroups(folder));
}

void ForgetChildGroups(const std::string& folder) {
    ::unlink((folder + groupsFileName).c_str());
}

} // namespace win32::detail
