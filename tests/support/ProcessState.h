// What /proc says of a process's state, for tests that watch processes end, also processes that
// are no children of the test.
#pragma once

#include <chrono>
#include <vector>

namespace testing_support {

// The state letter of /proc/<id>/stat ('Z' for a zombie, 't' while traced and stopped); 0 when
// the process has gone.
char ProcessState(int processId);
// Gone, or a zombie: nothing of it runs any more.
bool HasEnded(int processId);
// Polls until the process has ended or `limit` passed; whether it has ended.
bool EndsWithin(int processId, std::chrono::milliseconds limit);
// The members of the process group that have not ended (zombies are left out).
std::vector<int> RunningGroupMembers(int group);
// Polls until no member of the group runs or `limit` passed; the members that still run.
std::vector<int> GroupMembersAfter(int group, std::chrono::milliseconds limit);

} // namespace testing_support
