#include "service/NerioCoreApp.h"

#include "foundation/FileTestSupport.h"
#include "platform/ConfigurationKey.h"
#include "platform/WindowsSettingStore.h"
#include "service/InstallationPaths.h"
#include "service/LocalRootServer.h"
#include "service/NerioCommonState.h"
#include "service/ServiceSettings.h"
#include "service/SupervisorTesting.h"
#include "support/ArchiveWriter.h"
#include "support/HeldExit.h"
#include "support/NodeServer.h"
#include "support/ProcessState.h"
#include "support/RecordedLog.h"
#include "support/ScopedMount.h"
#include "support/TemporaryDirectory.h"
#include "win32/FailureHook.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace service_tests;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kChecking[] = "debug: [Nerio] Checking for Nerio Common site state updates";
constexpr char kStopping[] = "critical: [Nerio] Stopping Nerio service app";
constexpr char kStarting[] = "critical: [Nerio] Starting Nerio service app";
constexpr char kStarted[] = "critical: [Nerio] process started";
constexpr char kFailedUpdate[] = "critical: [Nerio] Failed to update service application: ";
constexpr char kSite[] = "Nerio Common";

const NerioCoreAppPeriods kShortPeriods{50'000, 100'000};

const fs::file_time_type kArchivedFileTime = std::chrono::file_clock::from_sys(
    std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::January / 1 / 2020)));

// Written under a temporary name and renamed into place, as a download completes: a check that
// reads the file meanwhile sees the old one or the new one.
void WriteFileWhole(const fs::path& path, const std::string& contents) {
    const fs::path temporary = path.string() + ".partial";
    std::ofstream(temporary, std::ios::binary) << contents;
    fs::rename(temporary, path);
}

// The counts of the lines that tell what the supervisor did.
struct Activity {
    std::size_t checks = 0;
    std::size_t stops = 0;
    std::size_t starts = 0;
    std::size_t failures = 0;
    std::size_t announcements = 0; // demo application starts

    static Activity Of(const LogLines& lines) {
        return {CountLines(lines, kChecking), CountLines(lines, kStopping),
                CountLines(lines, kStarted), CountLinesStartingWith(lines, kFailedUpdate),
                DemoAppProcessIds(lines).size()};
    }
    Activity Since(const Activity& before) const {
        return {checks - before.checks, stops - before.stops, starts - before.starts,
                failures - before.failures, announcements - before.announcements};
    }
};

class NerioCoreAppTest : public testing::Test {
protected:
    NerioCoreAppTest() {
        SetDirectorySetting("Nerio", install.Path());
        // The demo application listens on a port of the system's choice.
        EXPECT_TRUE(WriteConfigurationString(2, "Nerio", "Monitor", "Port", "0"));
        EXPECT_TRUE(WriteConfigurationString(2, "NerioAppEnv", "PLATFORM", "HOST", "127.0.0.1"));
        database = OpenCommonStateDatabase();
    }

    ~NerioCoreAppTest() override { Stop(); }

    fs::path Root() const { return fs::path(install.Path()) / "Nerio"; }
    fs::path MirrorFile(const std::string& site, const char* name) const {
        return fs::path(install.Path()) / "Mirror" / site / name;
    }

    // The site's mirror: the demo application with a marker file, and the runtime.
    void WriteMirror(const std::string& site, const std::string& marker,
                     const std::string& runtime = NodeLauncherScript()) {
        WriteArchive(site, marker);
        WriteRuntime(site, runtime);
    }

    // `addFiles` puts more into the application's folder before it is packed.
    void WriteArchive(const std::string& site, const std::string& marker,
                      const std::function<void(const fs::path&)>& addFiles = {}) {
        fs::create_directories(MirrorFile(site, ""));
        testing_support::TemporaryDirectory staging;
        const fs::path application = fs::path(staging.Path()) / "app";
        fs::copy(testing_support::ServerFixturePath("demo-app"), application);
        std::ofstream(application / "marker.txt") << marker;
        if (addFiles)
            addFiles(application);
        // The archive records file times: fixed ones make the same files the same archive.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(application))
            fs::last_write_time(entry.path(), kArchivedFileTime);
        const std::string archive = staging / "archive";
        testing_support::WriteFolderArchive(application, archive);
        WriteFileWhole(MirrorFile(site, MirroredArchiveFileName), file_test::ReadFile(archive));
    }

    // As a download leaves it: without an execute bit.
    void WriteRuntime(const std::string& site, const std::string& runtime = NodeLauncherScript()) {
        fs::create_directories(MirrorFile(site, ""));
        WriteFileWhole(MirrorFile(site, MirroredNodeFileName), runtime);
        fs::permissions(MirrorFile(site, MirroredNodeFileName), fs::perms(0644));
    }

    void WriteRow(const std::string& site, std::uint32_t version) {
        SiteInfo info;
        info.id = 7;
        info.name = site;
        info.version = version;
        WriteCommonState(database.get(), info);
    }

    void Start(const NerioCoreAppPeriods& periods = kShortPeriods) {
        app = std::make_unique<NerioCoreApp>(
            database.get(), GetNerioRootDirectory(), Certificate("ca"),
            ClientCredentials(Certificate("client"), PrivateKey("client")), rootServer.RestPort(),
            stopEvent, periods);
        app->Start();
    }

    // Sets the stop event and destroys the supervisor, which returns once it has stopped.
    void Stop() {
        stopEvent.Set();
        app.reset();
    }

    Activity Now() { return Activity::Of(log.Lines()); }

    // Waits until `done` holds for what happened since `before`.
    bool WaitFor(const Activity& before, const std::function<bool(const Activity&)>& done,
                 std::chrono::milliseconds timeout = 30s) {
        return WaitForLines(
            log, [&](const LogLines& lines) { return done(Activity::Of(lines).Since(before)); },
            timeout);
    }

    int LastDemoAppProcessId() {
        const std::vector<int> processIds = DemoAppProcessIds(log.Lines());
        return processIds.empty() ? 0 : processIds.back();
    }

    testing_support::TemporarySystemRoot systemRoot;
    LocalRootServer rootServer; // asked at every start of the application
    testing_support::TemporaryDirectory install;
    testing_support::RecordedLog log{{"critical", "debug", ServiceAppLogCategory}};
    SQLite::ConnectionHolder database;
    Event stopEvent;
    std::unique_ptr<NerioCoreApp> app;
};

TEST_F(NerioCoreAppTest, WithoutARecordedSiteItOnlyChecks) {
    Start();
    ASSERT_TRUE(WaitFor({}, [](const Activity& a) { return a.checks >= 4; }));
    Stop();
    const LogLines lines = log.Lines();
    for (const std::string& line : lines)
        EXPECT_TRUE(line == kChecking || line == kStopping ||
                    line == "debug: [Nerio] Starting core app")
            << line;
    EXPECT_EQ(CountLines(lines, kStopping), 1u); // the stop's, with no child to stop
    EXPECT_FALSE(fs::exists(Root() / "service-app"));
}

TEST_F(NerioCoreAppTest, TheFirstRecordedSiteIsDeployedAndItsApplicationRuns) {
    WriteMirror(kSite, "first");
    WriteRow(kSite, 3);
    Start();
    ASSERT_TRUE(WaitForLines(log, [](const LogLines& lines) {
        return ApplicationOutput(lines).find("{\"app\":") != std::string::npos;
    }));
    const int processId = LastDemoAppProcessId();

    struct stat status;
    ASSERT_EQ(::stat((Root() / "node.exe").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    EXPECT_EQ(file_test::ReadFile(Root() / "node.exe"), NodeLauncherScript());
    EXPECT_EQ(file_test::ReadFile(Root() / "service-app" / "marker.txt"), "first");
    EXPECT_TRUE(fs::is_directory(Root() / "ETL"));
    const std::string output = ApplicationOutput(log.Lines());
    EXPECT_NE(output.find("starting in " + (Root() / "service-app").string() + "\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("{\"app\":"), std::string::npos) << output;

    Stop();
    EXPECT_FALSE(ProcessEntryExists(processId));
    const LogLines lines = log.Lines();
    // The deployment stops what is not there yet, the service's stop the running child.
    EXPECT_EQ(CountLines(lines, kStopping), 2u);
    EXPECT_EQ(CountLines(lines, kStarting), 1u);
    EXPECT_EQ(CountLines(lines, kStarted), 1u);
    EXPECT_EQ(CountLinesStartingWith(lines, kFailedUpdate), 0u);
}

// A redeployment, failed or done, ends by handing the heap's free memory back: the service idles
// until the next change of site.
TEST_F(NerioCoreAppTest, ARedeploymentEndsByCompactingTheHeap) {
    struct Step {
        const char* what;
        std::function<void()> change;
        std::size_t startsThen;
    } steps[] = {
        {"the archive missing from the mirror", [&] { WriteRuntime(kSite); }, 0},
        {"the archive in place", [&] { WriteArchive(kSite, "one"); }, 1},
    };
    WriteRow(kSite, 1);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        std::atomic<bool> compacted = false;
        std::atomic<std::size_t> startsThen = 0;
        win32::RunBeforeNextCall("HeapCompact", [&] {
            startsThen = CountLines(log.Lines(), kStarting);
            compacted = true;
        });
        // Each step's supervisor is new: its first check deploys what the mirror holds.
        Start();
        const bool done = WaitForLines(log, [&](const LogLines&) { return compacted.load(); });
        Stop();
        stopEvent.Reset();
        win32::ClearInjectedFailures();
        ASSERT_TRUE(done);
        EXPECT_EQ(startsThen, step.startsThen);
    }
}

TEST_F(NerioCoreAppTest, TheUpdateRuleRedeploysOnlyWhatChanged) {
    WriteMirror(kSite, "one");
    WriteRow(kSite, 1);
    Start();
    ASSERT_TRUE(WaitFor({}, [](const Activity& a) { return a.announcements >= 1; }));

    const std::string other = "Nerio Other";
    struct Step {
        const char* what;
        std::function<void()> change;
        bool redeploys;      // the child is stopped
        bool fails;          // every check fails, and is repeated
        const char* running; // the marker of the application that runs afterwards, if any
    } steps[] = {
        {"an equal row: the mirror is not read",
         [&] {
             fs::remove_all(MirrorFile(kSite, ""));
             WriteRow(kSite, 1);
         },
         false, false, "one"},
        {"a higher version with the same files: recorded without a restart",
         [&] {
             WriteMirror(kSite, "one");
             WriteRow(kSite, 2);
         },
         false, false, "one"},
        {"the recorded version again, whatever its files",
         [&] {
             WriteMirror(kSite, "two");
             WriteRow(kSite, 2);
         },
         false, false, "one"},
        {"another name with a lower version",
         [&] {
             WriteMirror(other, "three");
             WriteRow(other, 1);
         },
         true, false, "three"},
        {"a missing runtime: the running child keeps running",
         [&] {
             WriteMirror(other, "four");
             fs::remove(MirrorFile(other, MirroredNodeFileName));
             WriteRow(other, 5);
         },
         false, true, "three"},
        {"an archive that cannot be unpacked: stopped, and retried at every check",
         [&] {
             WriteFileWhole(MirrorFile(other, MirroredArchiveFileName), "##SC001 corrupt");
             WriteRuntime(other);
         },
         true, true, nullptr},
        {"the mended archive is deployed at the next check", [&] { WriteMirror(other, "five"); },
         true, false, "five"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int runningBefore = LastDemoAppProcessId();
        const bool childRunning = runningBefore != 0 && ProcessEntryExists(runningBefore);
        const Activity before = Now();
        step.change();
        // Checks made while the change was being written saw only part of it (or none): the
        // checks and failures that show the step are those after it.
        const Activity changed = Now();
        ASSERT_TRUE(WaitForLines(log, [&](const LogLines& lines) {
            const Activity now = Activity::Of(lines);
            return now.Since(changed).checks >= 4 &&
                   (!step.redeploys || !step.running || now.Since(before).announcements >= 1);
        }));
        const Activity current = Now();
        const Activity happened = current.Since(before);
        if (step.redeploys) {
            // With no child running, a check under way at the change may have logged its stop
            // before the change and deployed the new files after it.
            if (childRunning) {
                EXPECT_GE(happened.stops, step.fails ? 2u : 1u);
            }
            EXPECT_FALSE(ProcessEntryExists(runningBefore));
        } else {
            EXPECT_EQ(happened.stops, 0u);
            EXPECT_EQ(happened.starts, 0u);
            EXPECT_TRUE(ProcessEntryExists(runningBefore));
        }
        const std::size_t failures = current.Since(changed).failures;
        EXPECT_EQ(failures >= 2, step.fails) << failures;
        if (step.running) {
            EXPECT_EQ(file_test::ReadFile(Root() / "service-app" / "marker.txt"), step.running);
        } else {
            EXPECT_EQ(happened.starts, 0u);
        }
    }
}

TEST_F(NerioCoreAppTest, TheStopEndsTheSupervisorWithOrWithoutAChild) {
    for (bool withChild : {false, true}) {
        SCOPED_TRACE(withChild ? "with a child" : "without a child");
        stopEvent.Reset();
        if (withChild) {
            WriteMirror(kSite, "stop");
            WriteRow(kSite, 1);
        }
        const Activity before = Now();
        Start();
        ASSERT_TRUE(WaitFor(before, [&](const Activity& a) {
            return withChild ? a.announcements >= 1 : a.checks >= 2;
        }));
        const int processId = LastDemoAppProcessId();
        const Activity running = Now();
        const auto stopping = std::chrono::steady_clock::now();
        Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
        EXPECT_EQ(Now().Since(running).stops, 1u);
        if (withChild) {
            EXPECT_FALSE(ProcessEntryExists(processId));
        }
        EXPECT_EQ(ZombieChildren(), 0u);
    }
}

TEST_F(NerioCoreAppTest, AStopSetBeforeTheStartFollowsTheFirstCheck) {
    WriteMirror(kSite, "early");
    WriteRow(kSite, 1);
    stopEvent.Set();
    Start(NerioCoreAppPeriods{}); // no second check can come first
    app.reset();                  // returns once the stop has been handled
    const LogLines lines = log.Lines();
    EXPECT_EQ(CountLines(lines, kChecking), 1u);
    // The check deploys, but the start's question to the root server meets the stop: no
    // application starts only to be stopped again.
    EXPECT_EQ(CountLines(lines, kStarting), 0u);
    EXPECT_EQ(CountLines(lines, kStopping), 2u);
    EXPECT_EQ(ZombieChildren(), 0u);
}

TEST_F(NerioCoreAppTest, RedeploymentsLeaveNoZombies) {
    Start();
    for (std::uint32_t version = 1; version <= 10; ++version) {
        const Activity before = Now();
        WriteMirror(kSite, "deployment " + std::to_string(version));
        WriteRow(kSite, version);
        ASSERT_TRUE(WaitFor(before, [](const Activity& a) { return a.announcements >= 1; }))
            << version;
    }
    // Each killed child is waited for once its exit arrives.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ZombieChildren() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ZombieChildren(), 0u);
    Stop();
    EXPECT_EQ(ZombieChildren(), 0u);
    EXPECT_EQ(CountLines(log.Lines(), kStarted), 10u);
}

// A redeployment begins by ending the running application, which holds its port and its files
// until it has ended: the new one starts, and the folder is emptied, only once the old one has
// ended, or once the exit wait has passed.
TEST_F(NerioCoreAppTest, ARedeploymentGoesOnOnceTheOldApplicationHasEndedOrTheExitWaitPassed) {
    const struct Case {
        const char* what;
        Duration exitWait;
        bool waits; // whether the redeployment waits for the whole time the old one takes
    } cases[] = {
        {"an end within the wait", 5 * MicrosecondsPerSecond, true},
        {"an end that takes longer", 300'000, false},
    };
    const fs::path marker = Root() / "service-app" / "marker.txt";
    std::uint32_t version = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stopEvent.Reset();
        WriteMirror(kSite, "old");
        WriteRow(kSite, ++version);
        NerioCoreAppPeriods periods = kShortPeriods;
        periods.exitWait = c.exitWait;
        const Activity before = Now();
        Start(periods);
        ASSERT_TRUE(WaitFor(before, [](const Activity& a) { return a.announcements >= 1; }));
        const int old = LastDemoAppProcessId();
        testing_support::HeldExit hold(old);
        if (!hold.Permitted())
            GTEST_SKIP() << "processes cannot be traced here";

        const Activity running = Now();
        WriteMirror(kSite, "new");
        WriteRow(kSite, ++version);
        ASSERT_TRUE(hold.WaitUntilHeld());
        const auto held = std::chrono::steady_clock::now();
        if (c.waits) {
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(Now().Since(running).starts, 0u);
            EXPECT_EQ(file_test::ReadFile(marker), "old");
            hold.Release();
        }
        ASSERT_TRUE(WaitFor(running, [](const Activity& a) { return a.announcements >= 1; }));
        EXPECT_EQ(file_test::ReadFile(marker), "new");
        if (!c.waits) {
            EXPECT_EQ(testing_support::ProcessState(old), 't'); // still held
            EXPECT_GE(std::chrono::steady_clock::now() - held, 200ms);
            hold.Release();
        }
        Stop();
        EXPECT_FALSE(ProcessEntryExists(old));
    }
}

TEST_F(NerioCoreAppTest, AStartFailsWhileTheRootServerCannotBeAsked) {
    rootServer.SetFaults(R"({"path":"/api/nerio-using-local-config","reset":0})");
    WriteMirror(kSite, "asked");
    WriteRow(kSite, 1);
    Start();
    ASSERT_TRUE(WaitFor({}, [](const Activity& a) { return a.failures >= 2; }));
    EXPECT_EQ(Now().starts, 0u);
    EXPECT_EQ(CountLines(log.Lines(), kStarting), 0u); // the environment comes first
    rootServer.SetFaults("[]");
    ASSERT_TRUE(WaitFor({}, [](const Activity& a) { return a.announcements >= 1; }));
}

// A root server that answers the start's question a header line a second, which no inactivity
// limit ends, or says nothing at all: the stop reaches the question, no application starts, and
// the stop is no failure: one debug line tells it, and no check follows.
TEST_F(NerioCoreAppTest, AStopReachesTheQuestionOfAStartThatTheRootServerTricklesOrKeepsSilent) {
    for (const char* fault : {R"("trickle":"head")", R"("stall":"headers")"}) {
        SCOPED_TRACE(fault);
        rootServer.SetFaults(std::string(R"({"path":"/api/nerio-using-local-config",)") + fault +
                             "}");
        rootServer.ClearRequests();
        stopEvent.Reset();
        WriteMirror(kSite, "trickled");
        WriteRow(kSite, 1);
        Start();
        ASSERT_TRUE(rootServer.WaitForRequest("rest GET /api/nerio-using-local-config"));
        std::this_thread::sleep_for(1500ms); // the head goes on arriving, or nothing does
        log.NewLines();
        const auto stopping = std::chrono::steady_clock::now();
        Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);
        EXPECT_EQ(Now().starts, 0u);
        // The stop's own line, with no child to stop, and the one that ends the update.
        EXPECT_EQ(
            log.NewLines(),
            (LogLines{"debug: [Nerio] Service application update ended by the stop", kStopping}));
    }
}

// The child's key and certificates travel in its environment, never in a log line: not when its
// start fails, not when its runtime cannot be run, not while it runs.
// The application's folder is a volume of its own, and its "data" folder another, read-only one,
// as container volumes are: a redeployment empties the application's volume, a file the old
// version left where the new one ships a folder too, keeps the data volume whole, writes nothing
// of the new version there and says so in one line, and the new version comes up.
TEST_F(NerioCoreAppTest, ARedeploymentEmptiesTheApplicationsVolumeAndLeavesItsDataVolume) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    using testing_support::ScopedMount;
    testing_support::TemporaryDirectory data;
    fs::create_directories(data / "db");
    std::ofstream(data / "db/records") << "[precious]";
    const fs::path application = Root() / "service-app";
    fs::create_directories(application);
    const ScopedMount applicationVolume("", application);
    fs::create_directories(application / "data");
    const ScopedMount dataVolume(data.Path(), application / "data", ScopedMount::Access::ReadOnly);
    WriteMirror(kSite, "one");
    WriteRow(kSite, 1);
    Start();
    ASSERT_TRUE(WaitFor({}, [](const Activity& a) { return a.announcements >= 1; }));
    std::ofstream(application / "lib") << "left by the old version";

    const Activity before = Now();
    WriteArchive(kSite, "two", [](const fs::path& folder) {
        fs::create_directories(folder / "lib");
        std::ofstream(folder / "lib/module.js") << "shipped";
        fs::create_directories(folder / "data/db");
        std::ofstream(folder / "data/db/records") << "[shipped]";
    });
    WriteRow(kSite, 2);
    ASSERT_TRUE(WaitFor(before, [](const Activity& a) { return a.announcements >= 1; }));
    EXPECT_EQ(file_test::ReadFile(application / "marker.txt"), "two");
    EXPECT_EQ(file_test::ReadFile(application / "lib/module.js"), "shipped");
    EXPECT_EQ(file_test::ReadFile(application / "data/db/records"), "[precious]");
    EXPECT_EQ(file_test::Names(data / "db"), std::set<std::string>{"records"});
    Stop();
    const LogLines lines = log.Lines();
    EXPECT_EQ(CountLinesStartingWith(lines, kFailedUpdate), 0u);
    // The supervisor's own spelling of the location, joined with '\\'.
    const std::string dataLocation = install.Path() + "\\Nerio\\service-app\\data";
    EXPECT_EQ(CountLines(lines, "critical: Skipped 3 entries of the archive on or below the mount "
                                "point " +
                                    dataLocation),
              1u);
    EXPECT_EQ(CountLines(lines, "critical: Kept the mount point " + dataLocation +
                                    " and what is mounted there"),
              2u);
}

// The next version ships a file where a folder volume is mounted, and a folder with contents where
// a single file is bound read-only: the redeployment passes both over with what lies below them,
// each under its line, keeps the volumes as they were, and the new version comes up around them.
TEST_F(NerioCoreAppTest, ARedeploymentShippingTheOtherKindOnAMountPointComesUp) {
    if (!testing_support::EnterOwnMountNamespace())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    using testing_support::ScopedMount;
    testing_support::TemporaryDirectory volumes;
    fs::create_directories(volumes / "data/db");
    std::ofstream(volumes / "data/db/records") << "[precious]";
    std::ofstream(volumes / "config.json") << "{\"mounted\":true}";
    const fs::path application = Root() / "service-app";
    fs::create_directories(application / "data");
    std::ofstream(application / "config.json") << "underneath";
    const ScopedMount dataVolume(volumes / "data", application / "data");
    const ScopedMount configFile(volumes / "config.json", application / "config.json",
                                 ScopedMount::Access::ReadOnly);
    WriteMirror(kSite, "one");
    WriteRow(kSite, 1);
    Start();
    ASSERT_TRUE(WaitFor({}, [](const Activity& a) { return a.announcements >= 1; }));

    const Activity before = Now();
    WriteArchive(kSite, "two", [](const fs::path& folder) {
        std::ofstream(folder / "data") << "shipped";
        fs::create_directories(folder / "config.json/defaults");
        std::ofstream(folder / "config.json/defaults/app.json") << "shipped";
    });
    WriteRow(kSite, 2);
    ASSERT_TRUE(WaitFor(before, [](const Activity& a) { return a.announcements >= 1; }));
    EXPECT_EQ(file_test::ReadFile(application / "marker.txt"), "two");
    EXPECT_EQ(file_test::ReadFile(application / "data/db/records"), "[precious]");
    EXPECT_EQ(file_test::ReadFile(application / "config.json"), "{\"mounted\":true}");
    EXPECT_EQ(file_test::Names(volumes / "data"), std::set<std::string>{"db"});
    EXPECT_EQ(file_test::Names(volumes / "data/db"), std::set<std::string>{"records"});
    Stop();
    const LogLines lines = log.Lines();
    EXPECT_EQ(CountLinesStartingWith(lines, kFailedUpdate), 0u);
    const std::string applicationLocation = install.Path() + "\\Nerio\\service-app\\";
    EXPECT_EQ(CountLines(lines, "critical: Skipped 1 entry of the archive on or below the mount "
                                "point " +
                                    applicationLocation + "data"),
              1u);
    EXPECT_EQ(CountLines(lines, "critical: Skipped 3 entries of the archive on or below the mount "
                                "point " +
                                    applicationLocation + "config.json"),
              1u);
}

TEST_F(NerioCoreAppTest, NoLogLineHoldsTheKeyOrTheCertificates) {
    const std::string missingFolder = install / "missing/etl";
    bool refused = false;
    ASSERT_TRUE(GetClientSettingStore().SetValue("Client", "_NerioAppEnv_ETL_DIR", missingFolder,
                                                 1'765'000'000'000'000, refused));
    WriteMirror(kSite, "secret", "#!/nonexistent/interpreter\n");
    WriteRow(kSite, 1);
    Start();
    ASSERT_TRUE(WaitFor({}, [](const Activity& a) { return a.failures >= 2; }));
    fs::create_directories(missingFolder);
    ASSERT_TRUE(WaitForLines(log, [](const LogLines& lines) {
        return CountLines(lines,
                          "critical: [Nerio] failed to start process: no such file or directory") >=
               2;
    }));
    const Activity before = Now();
    WriteMirror(kSite, "secret");
    WriteRow(kSite, 2);
    ASSERT_TRUE(WaitFor(before, [](const Activity& a) { return a.announcements >= 1; }));
    Stop();

    const LogLines lines = log.Lines();
    ASSERT_NE(CountLinesStartingWith(lines, std::string(kFailedUpdate) + "File error"), 0u);
    for (const char* file : {"client.key", "client.crt", "ca.crt"}) {
        std::istringstream pem(file_test::ReadFile(CertificateFile(file)));
        for (std::string pemLine; std::getline(pem, pemLine);) {
            if (pemLine.starts_with("-----"))
                continue;
            for (const std::string& line : lines)
                EXPECT_EQ(line.find(pemLine), std::string::npos) << file << " in " << line;
        }
    }
}

} // namespace
