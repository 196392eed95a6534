#include "win32/internal/ServiceChildJobs.h"

#include "support/AdoptedProcesses.h"
#include "support/PidNamespace.h"
#include "support/ProcessState.h"
#include "support/TemporaryDirectory.h"
#include "support/TiedChild.h"
#include "win32/ChildLifetime.h"
#include "win32/internal/ChildJob.h"
#include "win32/internal/ProcessTable.h"

#include <algorithm>
#include <atomic>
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
    return testing_support::ChildJobsAvailable();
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

// A service process of the test's: records its jobs in `folder`, starts a child with a worker in
// a session of its own, writes the child's id to `ids` + ".child" and the worker's to `ids`, and
// waits to be killed.
int StartRecordingService(const std::string& folder, const std::string& ids) {
    const pid_t service = ::fork();
    if (service != 0)
        return service;
    detail::BeginRecordingChildJobs(folder);
    const int child = StartTiedShell("(setsid sleep 60 & echo $! > '" + ids + "'); exec sleep 60");
    std::ofstream(ids + ".child") << child << '\n';
    ::pause();
    ::_exit(0);
}

// A start after the service was killed ends what the recorded jobs hold, and nothing that a
// record names besides: a job another process made, named as it is, through "..", or through a
// symbolic link; a control group that is no job; a folder named as a job outside the control
// groups.
TEST_F(ServiceChildJobs, ARecordedJobIsEndedOnceItsServiceHasEndedAndNothingElse) {
    if (!JobsAvailable())
        GTEST_SKIP() << "no job can be made here";
    const int service = StartRecordingService(Folder(), folder_ / "service.ids");
    ASSERT_GT(service, 0);
    const std::vector<int> child = WrittenIds(folder_ / "service.ids.child", 1);
    const std::vector<int> worker = WrittenIds(folder_ / "service.ids", 1);
    ASSERT_EQ(child.size(), 1u);
    ASSERT_EQ(worker.size(), 1u);
    const std::string serviceJob = detail::ChildJobOf(child[0]);
    ASSERT_NE(serviceJob, "");
    std::vector<std::string> jobs = RecordedJobs();
    ASSERT_NE(std::ranges::find(jobs, serviceJob), jobs.end());

    // This process's own child, with a worker of its own, is a stranger to the service.
    const std::string strangerIds = folder_ / "stranger.ids";
    const int stranger =
        StartTiedShell("(setsid sleep 60 & echo $! >> '" + strangerIds + "'); exec sleep 60");
    const std::vector<int> strangerWorker = WrittenIds(strangerIds, 1);
    ASSERT_EQ(strangerWorker.size(), 1u);
    const std::string strangerJob = detail::ChildJobOf(stranger);
    ASSERT_NE(strangerJob, "");
    const std::string strangerName = strangerJob.substr(strangerJob.rfind('/') + 1);
    // This process's own control group, where both made their jobs.
    const std::string ownGroup = serviceJob.substr(0, serviceJob.rfind('/'));
    const std::string lookalike = folder_ / "zel-job-1.2.3";
    std::filesystem::create_directory(lookalike);
    std::filesystem::create_directory_symlink(ownGroup, folder_ / "groups");
    for (const std::string& named : {strangerJob, serviceJob + "/../" + strangerName,
                                     folder_ / ("groups/" + strangerName), ownGroup, lookalike})
        jobs.push_back(named);
    ASSERT_EQ(detail::WriteRecordedJobs(Folder(), jobs), 0u);

    detail::ProcessState serviceState;
    ASSERT_TRUE(detail::ReadProcessState(service, serviceState));
    const detail::ProcessStamp stamp{service, serviceState.startTime, detail::BootId()};
    // While the service runs, nothing is ended.
    detail::EndRecordedChildJobs(Folder(), stamp);
    EXPECT_FALSE(HasEnded(child[0]));

    ::kill(service, SIGKILL);
    ASSERT_EQ(::waitpid(service, nullptr, 0), service);
    // Its child dies with it; the worker does not.
    EXPECT_TRUE(EndsWithin(child[0], 5s));
    EXPECT_FALSE(HasEnded(worker[0]));
    detail::EndRecordedChildJobs(Folder(), stamp);
    EXPECT_TRUE(EndsWithin(worker[0], 5s));
    EXPECT_FALSE(std::filesystem::exists(serviceJob));
    EXPECT_FALSE(HasEnded(stranger));
    EXPECT_FALSE(HasEnded(strangerWorker[0]));
    EXPECT_TRUE(std::filesystem::is_directory(strangerJob));
    EXPECT_TRUE(std::filesystem::is_directory(lookalike));
    EXPECT_FALSE(HasEnded(::getpid()));

    EXPECT_TRUE(detail::EndChild(stranger));
    for (int process : {child[0], worker[0], stranger, strangerWorker[0]})
        AdoptedProcesses::WaitForExit(process, 5s);
}

// A child that runs outside its job (root moved it, or its joining failed) is not reached
// through the job: each end reaches it and what it started all the same.
TEST_F(ServiceChildJobs, AChildOutsideItsJobIsEndedWithWhatItStarted) {
    if (!JobsAvailable())
        GTEST_SKIP() << "no job can be made here";
    const struct Case {
        const char* what;
        bool all; // EndOwnChildren, as a stop that failed; otherwise EndChild
    } cases[] = {{"ending the child", false}, {"ending all children", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ids = folder_ / (std::string(c.what) + ".ids");
        const int child =
            StartTiedShell("setsid sleep 60 & echo $! > '" + ids + "'; exec sleep 60");
        const std::vector<int> worker = WrittenIds(ids, 1);
        ASSERT_EQ(worker.size(), 1u);
        const std::string job = detail::ChildJobOf(child);
        ASSERT_NE(job, "");
        std::ofstream(job.substr(0, job.rfind('/')) + "/cgroup.procs") << child << std::flush;
        ASSERT_EQ(detail::ChildJobOf(child), "");
        if (c.all)
            detail::EndOwnChildren();
        else
            EXPECT_TRUE(detail::EndChild(child));
        EXPECT_TRUE(EndsWithin(child, 5s));
        EXPECT_TRUE(EndsWithin(worker[0], 5s));
        for (int process : {child, worker[0]}) {
            ::kill(process, SIGKILL);
            AdoptedProcesses::WaitForExit(process, 5s);
        }
    }
}

// Threads that spawn at once each keep their child's job: an empty job another thread made is
// no leftover while its child may still be joining it. A spawn that keeps failing leaves no job
// behind each time.
TEST_F(ServiceChildJobs, SpawnsAtOnceKeepTheirJobsAndFailedOnesLeaveNone) {
    if (!JobsAvailable())
        GTEST_SKIP() << "no job can be made here";
    std::atomic<int> jobless{0};
    std::vector<std::thread> spawners;
    for (int thread = 0; thread < 3; ++thread) {
        spawners.emplace_back([&] {
            for (int spawn = 0; spawn < 100; ++spawn) {
                const int child = StartTiedShell("exec sleep 60");
                if (detail::ChildJobOf(child).empty())
                    ++jobless;
                detail::EndChild(child);
                AdoptedProcesses::WaitForExit(child, 5s);
            }
        });
    }
    for (std::thread& spawner : spawners)
        spawner.join();
    EXPECT_EQ(jobless, 0);

    const std::size_t jobsBefore = testing_support::JobsOfThisProcess().size();
    for (int attempt = 0; attempt < 20; ++attempt) {
        const ChildLifetimeScope tied;
        const pid_t failed = ::fork();
        if (failed == 0)
            ::_exit(127);
        ASSERT_EQ(::waitpid(failed, nullptr, 0), failed);
    }
    EXPECT_LE(testing_support::JobsOfThisProcess().size(), jobsBefore + 1);
}

// A job waits empty between its making and its child's joining; a process in another pid
// namespace cannot tell whether its maker runs, and leaves it alone. Runs that share the
// control group from namespaces of their own spawn side by side: every child is in its job.
// Run as a namespace's init: the number of children without a job.
int SpawnJobs() {
    int jobless = 0;
    for (int spawn = 0; spawn < 150; ++spawn) {
        const int child = StartTiedShell("exec sleep 60");
        if (detail::ChildJobOf(child).empty())
            ++jobless;
        detail::EndChild(child);
        ::waitpid(child, nullptr, 0);
    }
    detail::EndRecordingChildJobs();
    return jobless > 76 ? 76 : jobless;
}

TEST_F(ServiceChildJobs, RunsInOtherPidNamespacesLeaveTheJobsOfEachOtherAlone) {
    if (!JobsAvailable())
        GTEST_SKIP() << "no job can be made here";
    std::vector<pid_t> runs;
    for (int run = 0; run < 3; ++run) {
        runs.push_back(::fork());
        if (runs.back() == 0)
            ::_exit(testing_support::RunInOwnPidNamespace(SpawnJobs));
        // Each first process of its namespace has the id 1: started a clock tick apart, each
        // reads to the others as a process with their own init's id that is gone.
        std::this_thread::sleep_for(30ms);
    }
    for (pid_t run : runs) {
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no pid namespace of its own can be made here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "children without a job";
    }
}

// Makes `count` jobs in a process of its own, in a pid namespace of its own when `elsewhere`, and
// writes their folders to `file`, one a line; the process has ended on return. False when no
// namespace can be made.
bool MakeJobsInEndedProcess(bool elsewhere, int count, const std::string& file) {
    const pid_t maker = ::fork();
    if (maker == 0) {
        const auto make = [&] {
            std::ofstream written(file);
            for (int made = 0; made < count; ++made)
                written << detail::MakeChildJob() << '\n';
            return 0;
        };
        ::_exit(elsewhere ? testing_support::RunInOwnPidNamespace(make) : make());
    }
    int status = 0;
    return ::waitpid(maker, &status, 0) == maker && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream read(file);
    for (std::string line; std::getline(read, line);)
        lines.push_back(line);
    return lines;
}

// Jobs that a process which no longer runs left empty are removed at a later spawn: at once
// when it ran in this pid namespace; made in another, only once old, since this process cannot
// tell whether the maker runs there, whose child may be about to join its job.
TEST_F(ServiceChildJobs, EmptyJobsOfEndedProcessesGoAtALaterSpawn) {
    if (!JobsAvailable())
        GTEST_SKIP() << "no job can be made here";
    ASSERT_TRUE(MakeJobsInEndedProcess(false, 1, folder_ / "here.jobs"));
    const std::vector<std::string> here = Lines(folder_ / "here.jobs");
    ASSERT_EQ(here.size(), 1u);
    if (!MakeJobsInEndedProcess(true, 2, folder_ / "elsewhere.jobs"))
        GTEST_SKIP() << "no pid namespace of its own can be made here";
    const std::vector<std::string> elsewhere = Lines(folder_ / "elsewhere.jobs");
    ASSERT_EQ(elsewhere.size(), 2u);
    // Another process's spawn beside this test may remove them first: only the young one made
    // elsewhere stays whoever spawns.
    for (const std::string& job : {here[0], elsewhere[0], elsewhere[1]})
        ASSERT_NE(job, "");
    std::error_code gone;
    std::filesystem::last_write_time(
        elsewhere[0], std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2),
        gone);

    const int child = StartTiedShell("exec sleep 60");
    EXPECT_FALSE(std::filesystem::exists(here[0]));
    EXPECT_FALSE(std::filesystem::exists(elsewhere[0]));
    EXPECT_TRUE(std::filesystem::is_directory(elsewhere[1]));
    EXPECT_TRUE(detail::EndChild(child));
    AdoptedProcesses::WaitForExit(child, 5s);
    EXPECT_TRUE(detail::RemoveChildJob(elsewhere[1], 0));
}

// In a pid namespace of its own, where an id can be handed out on purpose: the first child, a
// recorded one, has ended and was reaped, and a stranger's job took its id as the id of its
// group, whose first process ended too, as a shell's pipeline whose first command ended. An end
// of all the children, as a stop that failed makes, leaves that job alone, and ends the second
// child and the worker that moved to a session of its own. Run as the namespace's init: the
// first check that failed, 0 when none did.
int EndWithAStrangerInTheGroupOfAnEndedChild(bool jobs, const std::string& ids) {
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
    // A kill sent lands a moment later: the stranger must still run after that.
    if (EndsWithin(member, 500ms))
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
        const std::string ids = folder_ / (std::string(c.what) + ".ids");
        const int failed = testing_support::RunInOwnPidNamespace(
            [&] { return EndWithAStrangerInTheGroupOfAnEndedChild(c.jobs, ids); });
        if (failed == testing_support::NoPidNamespace)
            GTEST_SKIP() << "no pid namespace of its own can be made here";
        EXPECT_EQ(failed, 0);
    }
}

} // namespace
