#include "win32/internal/ServiceChildGroups.h"

#include "support/TemporaryDirectory.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace win32;

// A child that sleeps, leading a group of its own or in this process's group.
class Child {
public:
    explicit Child(bool ownGroup) : id_(::fork()) {
        if (id_ == 0) {
            if (ownGroup)
                ::setpgid(0, 0);
            ::execl("/bin/sleep", "sleep", "60", nullptr);
            ::_exit(127);
        }
        if (ownGroup)
            ::setpgid(id_, id_);
    }
    ~Child() { End(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int Id() const { return id_; }
    void End() {
        if (id_ <= 0)
            return;
        ::kill(id_, SIGKILL);
        ::waitpid(id_, nullptr, 0);
        id_ = 0;
    }

private:
    pid_t id_;
};

class ServiceChildGroups : public testing::Test {
protected:
    ~ServiceChildGroups() override { detail::EndRecordingChildGroups(); }

    // The groups the record lists, in its order; empty when there is no record.
    std::vector<int> Recorded() const {
        std::ifstream file(folder_.Path() + "/groups");
        std::string magic, version;
        std::vector<int> groups;
        if (!(file >> magic >> version))
            return groups;
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            int group = 0;
            std::istringstream(line) >> group;
            groups.push_back(group);
        }
        return groups;
    }

    testing_support::TemporaryDirectory folder_;
};

TEST_F(ServiceChildGroups, RecordsGroupLeadersWhileRecordingAndDropsGroupsWithNoMemberLeft) {
    Child first(true);
    // Not started by the service manager: nothing is recorded.
    detail::RecordChildGroup(first.Id());
    EXPECT_EQ(Recorded(), std::vector<int>{});

    detail::BeginRecordingChildGroups(folder_.Path());
    Child inOurGroup(false);
    detail::RecordChildGroup(inOurGroup.Id()); // its group is this process's, none of its own
    EXPECT_EQ(Recorded(), std::vector<int>{});
    detail::RecordChildGroup(first.Id());
    Child second(true);
    detail::RecordChildGroup(second.Id());
    detail::RecordChildGroup(second.Id()); // once only
    EXPECT_EQ(Recorded(), (std::vector<int>{first.Id(), second.Id()}));

    // Restarts do not make the record grow: a group no member is left of goes.
    first.End();
    Child third(true);
    detail::RecordChildGroup(third.Id());
    EXPECT_EQ(Recorded(), (std::vector<int>{second.Id(), third.Id()}));

    // A service that stops ends its groups itself: the record goes, and nothing more comes.
    detail::EndRecordingChildGroups();
    EXPECT_FALSE(std::ifstream(folder_.Path() + "/groups").is_open());
    Child later(true);
    detail::RecordChildGroup(later.Id());
    EXPECT_EQ(Recorded(), std::vector<int>{});
}

// The process itself knows the groups its children lead, whether it records them in a folder or
// not, and ends those, and no other group of a child of its.
TEST_F(ServiceChildGroups, EndsTheGroupsItsChildrenLeadAndNoOther) {
    Child recorded(true);
    Child unrecorded(true);
    Child inOurGroup(false);
    detail::RecordChildGroup(recorded.Id());
    detail::RecordChildGroup(inOurGroup.Id());
    detail::EndOwnChildGroups();
    // The signal that ended the child, 0 while it runs; the child stays to be reaped.
    const auto endedBy = [](const Child& child) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(child.Id()), &ended, WEXITED | WNOHANG | WNOWAIT) !=
                0 ||
            ended.si_pid != child.Id())
            return 0;
        return ended.si_code == CLD_KILLED ? ended.si_status : -1;
    };
    // The kill has been sent when the call returns; the end follows at once.
    int signal = 0;
    for (int look = 0; look < 1000 && (signal = endedBy(recorded)) == 0; ++look)
        ::usleep(5000);
    EXPECT_EQ(signal, SIGKILL);
    EXPECT_EQ(endedBy(unrecorded), 0);
    EXPECT_EQ(endedBy(inOurGroup), 0);
}

} // namespace
