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

struct RecordedGroup {
    int group = 0;
    std::uint64_t leaderStartTime = 0;
    std::string bootId;
};

std::vector<RecordedGroup> ReadGroups(const std::string& folder) {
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

std::uint32_t WriteGroups(const std::string& folder, const std::vector<RecordedGroup>& groups) {
    std::ostringstream text;
    text << groupsMagic << '\n';
    for (const RecordedGroup& group : groups)
        text << group.group << ' ' << group.leaderStartTime << ' ' << group.bootId << '\n';
    return ReplaceSmallFile(folder + groupsFileName, text.str(), 0600);
}

// The service's own threads may spawn at the same time.
std::mutex recordingLock;
std::string recordingFolder; // empty while not recording

bool HasMembers(const RecordedGroup& recorded) {
    return recorded.bootId == BootId() && (::kill(-recorded.group, 0) == 0 || errno != ESRCH);
}

} // namespace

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
    std::lock_guard hold(recordingLock);
    if (recordingFolder.empty())
        return;
    std::vector<RecordedGroup> groups;
    for (const RecordedGroup& recorded : ReadGroups(recordingFolder)) {
        if (HasMembers(recorded) && recorded.group != leader)
            groups.push_back(recorded);
    }
    groups.push_back({leader, state.startTime, BootId()});
    WriteGroups(recordingFolder, groups);
}

void EndRecordedChildGroups(const std::string& folder, const ProcessStamp& ended) {
    if (ended.processId <= 0 || ended.bootId != BootId() || IsProcessRunning(ended))
        return;
    std::set<int> groups;
    for (const RecordedGroup& recorded : ReadGroups(folder)) {
        // A leader's id that another process holds now names that process's group.
        ProcessState leader;
        const bool idTaken = ReadProcessState(recorded.group, leader) &&
                             leader.startTime != recorded.leaderStartTime;
        if (recorded.bootId == BootId() && !idTaken)
            groups.insert(recorded.group);
    }
    if (groups.empty())
        return;
    KillSessionMembers(ended.processId,
                       [&](const ProcessState& member) { return groups.contains(member.group); });
}

void ForgetChildGroups(const std::string& folder) {
    ::unlink((folder + groupsFileName).c_str());
}

} // namespace win32::detail
