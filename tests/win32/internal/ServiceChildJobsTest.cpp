#include "win32/internal/ServiceChildJobs.h"

#include "support/AdoptedProcesses.h"
#include "support/ProcessState.h"
#include "support/TemporaryDirectory.h"
#include "support/TiedChild.h"
#include "win32/internal/ChildJob.h"
#include "win32/internal/ProcessTable.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace win32;
using namespace std::chrono_literals;
using testing_support::AdoptedProcesses;
using testing_support::EndsWithin;
using testing_support::HasEnded;
using testing_support::StartTiedShell;

bool JobsAvailable() {
    const std::string job = detail::MakeChildJob();
    detail::RemoveChildJob(job, 0);
    return !job.empty();
}

// The ids a shell of the test wrote to `file`, one a line, once there are `count` of them.
std::vector<int> WrittenIds(const std::string& file, std::size_t count) {
    std::vector<int> ids;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
        ids.clear();
        std::ifstream written(file);
        for (int id = 0; written >> id;)
            ids.push_back(id);
        if (ids.size() >= count)
            break;
    }
    return ids;
}

class ServiceChildJobs : public testing::Test {
protected:
    ~ServiceChildJobs() override {
        detail::EndRecordingChildJobs();
        detail::EnableChildJobs(true);
    }

    std::vector<std::string> RecordedJobs() const { return detail::ReadRecordedJobs(Folder()); }
    std::string Folder() const { return folder_.Path(); }

    AdoptedProcesses adopted_;
    testing_support::TemporaryDirectory folder_;
};

// A worker left in the child's group, one that moved to a session of its own while its parent
// runs, and one that did so and lost its parent: a job holds all three; without one, the child
// and the chain of parents show the first two only, and the orphan is left, as nothing shows
// where it came from. A process the test started beside the child is never reached.
TEST_F(ServiceChildJobs, EndingAChildEndsWhatItStartedWhereverThatMoved) {
    const bool withJobs = JobsAvailable();
    const struct Case {
        const char* what;
        bool jobs;
    } cases[] = {{"in a job", true}, {"without a job", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.jobs && !withJobs) {
            std::printf("no job can be made here: the case in a job is passed over\n");
            continue;
        }
        detail::EnableChildJobs(c.jobs);
        const std::string ids = folder_ / (std::string(c.jobs ? "jobs" : "groups") + ".ids");
        const int bystander = StartTiedShell("exec sleep 60");
        // Not recorded: its fork ends before it was recorded, so its job was never claimed.
        const pid_t stranger = ::fork();
        if (stranger == 0) {
            ::execl("/bin/sleep", "sleep", "60", nullptr);
            ::_exit(127);
        }
        const int child =
            StartTiedShell("sleep 60 & echo $! >> '" + ids + "'; setsid sleep 60 & echo $! >> '" +
                           ids + "'; (setsid sleep 60 & echo $! >> '" + ids + "'); wait");
        ASSERT_GT(child, 0);
        const std::vector<int> workers = WrittenIds(ids, 3);
        ASSERT_EQ(workers.size(), 3u);
        const int orphan = workers[2];
        // The orphan's parent, the subshell, ends at once, and this process adopts it.
        detail::ProcessState orphanState;
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             detail::ReadProcessState(orphan, orphanState) && orphanState.parent != ::getpid() &&
             std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(orphanState.parent, ::getpid());

        const std::string job = detail::ChildJobOf(child);
        EXPECT_EQ(job.empty(), !c.jobs);
        EXPECT_TRUE(detail::EndChild(child));
        EXPECT_TRUE(EndsWithin(child, 5s));
        EXPECT_TRUE(EndsWithin(workers[0], 5s));
        EXPECT_TRUE(EndsWithin(workers[1], 5s));
        EXPECT_EQ(EndsWithin(orphan, c.jobs ? 5s : 200ms), c.jobs);
        EXPECT_FALSE(HasEnded(bystander));
        EXPECT_FALSE(HasEnded(stranger));
        // Its job is removed once it emptied.
        detail::EndRecordingChildJobs();
        EXPECT_FALSE(!job.empty() && std::filesystem::exists(job));

        EXPECT_TRUE(detail::EndChild(bystander));
        for (int process : {static_cast<int>(stranger), orphan})
            ::kill(process, SIGKILL);
        for (int process :
             {child, bystander, static_cast<int>(stranger), workers[0], workers[1], orphan})
            AdoptedProcesses::WaitForExit(process, 5s);
    }
}

TEST_F(ServiceChildJobs, RecordsTheJobsOfItsChildrenWhileRecordingAndDropsThoseEmptied) {
    if (!JobsAvailable())
        GTEST_SKIP() << "no job can be made here";
    // Not started by the service manager: nothing is recorded.
    const int first = StartTiedShell("exec sleep 60");
    EXPECT_EQ(RecordedJobs(), std::vector<std::string>{});

    detail::BeginRecordingChildJobs(Folder());
    const int second = StartTiedShell("exec sleep 60");
    const std::string secondJob = detail::ChildJobOf(second);
    ASSERT_NE(secondJob, "");
    EXPECT_NE(secondJob, detail::ChildJobOf(first));
    EXPECT_EQ(RecordedJobs(), (std::vector<std::string>{detail::ChildJobOf(first), secondJob}));

    // Restarts do not make the record grow: an ended child's emptied job goes.
    ASSERT_TRUE(detail::EndChild(first));
    ASSERT_TRUE(AdoptedProcesses::WaitForExit(first));
    const int third = StartTiedShell("exec sleep 60");
    EXPECT_EQ(RecordedJobs(), (std::vector<std::string>{secondJob, detail::ChildJobOf(third)}));

    // A record of another boot names nothing of this one.
    std::string content;
    {
        std::ifstream file(folder_ / "jobs");
        std::stringstream read;
        read << file.rdbuf();
        content = read.str();
    }
    const std::size_t bootLine = content.find('\n') + 1;
    std::ofstream(folder_ / "jobs")
        << content.substr(0, bootLine) << "00000000-0000-0000-0000-000000000000"
        << content.substr(content.find('\n', bootLine));
    EXPECT_EQ(RecordedJobs(), std::vector<std::string>{});

    // A service that stops ends its children itself: the record goes, and nothing more comes.
    detail::EndRecordingChildJobs();
    EXPECT_FALSE(std::ifstream(folder_ / "jobs").is_open());
    const int later = StartTiedShell("exec sleep 60");
    EXPECT_FALSE(std::ifstream(folder_ / "jobs").is_open());
    for (int child : {second, third, later}) {
        EXPECT_TRUE(detail::EndChild(child));
        EXPECT_TRUE(AdoptedProcesses::WaitForExit(child));
    }
    detail::EndRecordingChildJobs();
    EXPECT_FALSE(std::filesystem::exists(secondJob));
}

// A start after the service was killed ends what the recorded jobs hold, and nothing that a
// record names besides: a control group that is no job, a folder named as a job outside the
// control groups.
TEST_F(ServiceChildJobs, ARecordedJobIsEndedOnceItsServiceHasEndedAndNothingElse) {
    if (!JobsAvailable())
        GTEST_SKIP() << "no job can be made here";
    const std::string ids = folder_ / "worker.ids";
    detail::BeginRecordingChildJobs(Folder());
    const int child = StartTiedShell("(setsid sleep 60 & echo $! >> '" + ids + "'); exec sleep 60");
    const std::vector<int> worker = WrittenIds(ids, 1);
    ASSERT_EQ(worker.size(), 1u);
    std::vector<std::string> jobs = RecordedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    // This process's own control group, where its jobs are made.
    const std::string ownGroup = jobs[0].substr(0, jobs[0].rfind('/'));
    const std::string lookalike = folder_ / "zel-job-1.2.3";
    std::filesystem::create_directory(lookalike);
    jobs.push_back(ownGroup);
    jobs.push_back(lookalike);
    ASSERT_EQ(detail::WriteRecordedJobs(Folder(), jobs), 0u);

    // While the service runs, nothing is ended.
    detail::EndRecordedChildJobs(Folder(), detail::CurrentProcessStamp());
    EXPECT_FALSE(HasEnded(child));

    const int ended = StartTiedShell("exit 0");
    ASSERT_TRUE(AdoptedProcesses::WaitForExit(ended));
    detail::ProcessStamp endedStamp = detail::CurrentProcessStamp();
    endedStamp.processId = ended;
    detail::EndRecordedChildJobs(Folder(), endedStamp);
    EXPECT_TRUE(EndsWithin(child, 5s));
    EXPECT_TRUE(EndsWithin(worker[0], 5s));
    EXPECT_FALSE(std::filesystem::exists(jobs[0]));
    EXPECT_TRUE(std::filesystem::is_directory(lookalike));
    EXPECT_FALSE(HasEnded(::getpid()));
    for (int process : {child, worker[0]})
        AdoptedProcesses::WaitForExit(process, 5s);
}

// In a pid namespace of its own, where an id can be handed out on purpose: the first child, a
// recorded one, has ended and was reaped, and a stranger's job took its id as the id of its
// group, whose first process ended too, as a shell's pipeline whose first command ended. An end
// of all the children, as a stop that failed makes, leaves that job alone, and ends the second
// child and the worker that moved to a session of its own. Runs in a process of its own: the
// exit code is the first check that failed, 0 when none did, 77 when no namespace can be made.
int EndInNamespace(bool jobs, const std::string& ids) {
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
        return 77;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return 77;
    const pid_t init = ::fork();
    if (init != 0) {
        int status = 0;
        return ::waitpid(init, &status, 0) == init && WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    }
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        ::_exit(77);
    detail::EnableChildJobs(jobs);
    const int running = StartTiedShell("setsid sleep 60 & echo $! > '" + ids + "'; exec sleep 60");
    const std::vector<int> worker = WrittenIds(ids, 1);
    if (running <= 0 || worker.size() != 1)
        ::_exit(7);

    // Recorded after the running one, the ended child is still among the children at the end.
    const int ended = StartTiedShell("exit 0");
    if (ended <= 0 || ::waitpid(ended, nullptr, 0) != ended)
        ::_exit(3);
    // The next id the namespace hands out is the ended child's.
    std::ofstream("/proc/sys/kernel/ns_last_pid") << ended - 1;
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setpgid(0, 0);
        if (::fork() == 0) {
            ::pause();
            ::_exit(0);
        }
        ::_exit(0);
    }
    if (leader != ended || ::waitpid(leader, nullptr, 0) != leader)
        ::_exit(leader == ended ? 5 : 77);
    int member = 0;
    for (int look = 0; look < 2000 && member == 0; ++look, ::usleep(1000)) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") == std::string::npos &&
                ::getpgid(std::stoi(name)) == ended && std::stoi(name) != ended)
                member = std::stoi(name);
        }
    }
    if (member == 0)
        ::_exit(6);
    detail::EndOwnChildren();
    if (!EndsWithin(running, 5s))
        ::_exit(8);
    if (!EndsWithin(worker[0], 5s))
        ::_exit(9);
    if (HasEnded(member))
        ::_exit(10);
    ::_exit(0);
}

TEST_F(ServiceChildJobs, AnEndLeavesAloneAStrangersJobInTheGroupOfAnEndedChildsId) {
    const struct Case {
        const char* what;
        bool jobs;
    } cases[] = {{"in jobs", true}, {"without jobs", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.jobs && !JobsAvailable())
            continue;
        const pid_t run = ::fork();
        if (run == 0)
            ::_exit(EndInNamespace(c.jobs, folder_ / (std::string(c.what) + ".ids")));
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no pid namespace of its own can be made here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace
