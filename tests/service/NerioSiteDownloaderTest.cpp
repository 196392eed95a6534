#include "service/NerioSiteDownloader.h"

#include "LocalRootServer.h"
#include "crypto/digests/DigestPolicy.h"
#include "foundation/FileTestSupport.h"
#include "foundation/files/FileReadingPath.h"
#include "service/NerioCommonState.h"
#include "service/ServiceSettings.h"
#include "support/FileSizeLimit.h"
#include "support/ProgramRun.h"
#include "support/RecordedLog.h"
#include "support/SavedSignalHandling.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/ProcessSignals.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using service_tests::Certificate;
using service_tests::LocalRootServer;
using service_tests::PrivateKey;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;
using testing::StartsWith;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using Names = std::set<std::string>;

constexpr char kNode[] = "node-win-x64.exe";
constexpr char kArchive[] = "service-app.zelarchive";
constexpr char kSite[] = "Nerio Common";

// The contents of the site's two files in a version: distinct for every version.
std::string NodeBytes(std::uint32_t version) {
    return "node runtime v" + std::to_string(version) + "\n";
}
std::string ArchiveBytes(std::uint32_t version, std::size_t size = 200000) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i + version) % 251);
    return bytes;
}

SiteInfo Offered(std::string name, std::uint32_t version, std::uint32_t id = 42) {
    SiteInfo site;
    site.id = id;
    site.name = std::move(name);
    site.version = version;
    return site;
}

class NerioSiteDownloaderTest : public testing::Test {
protected:
    NerioSiteDownloaderTest() {
        SetDirectorySetting("Nerio", install_.Path());
        database_ = OpenCommonStateDatabase();
    }
    ~NerioSiteDownloaderTest() override {
        stop_.Set();
        downloader_.reset();
        GetDigestPolicy().Set({"sha256", "sha1"}, {"sha256", "sha1"});
    }

    NerioSiteDownloader& Downloader(const SiteDownloaderTimings& timings = {}) {
        downloader_.emplace(database_.get(), "127.0.0.1", server_.FilePort(), server_.RestPort(),
                            Certificate("client"), PrivateKey("client"), Certificate("ca"), stop_,
                            timings);
        return *downloader_;
    }

    // Offers the site in `version` with its two files; `nodeMembers` are added to the node
    // file's manifest entry (to make the server lie about it).
    void Publish(std::uint32_t version, const std::string& name = kSite,
                 const std::string& nodeMembers = {}, std::size_t archiveSize = 200000) {
        const std::string folder = "v" + std::to_string(version) + "/";
        server_.WriteContent(folder + kNode, NodeBytes(version));
        server_.WriteContent(folder + kArchive, ArchiveBytes(version, archiveSize));
        server_.Describe(R"({"sites":[{"id":42,"name":")" + name + R"(","version":)" +
                         std::to_string(version) + R"(,"files":[{"name":")" + kNode +
                         R"(","path":")" + folder + kNode + "\"" + nodeMembers + R"(},{"name":")" +
                         kArchive + R"(","path":")" + folder + kArchive + R"("}]}]})");
    }

    std::string Mirror() const { return install_ / "Mirror"; }
    std::string FileURL(const std::string& name) const {
        return "https://127.0.0.1:" + std::to_string(server_.FilePort()) + "/files/42/" + name;
    }
    std::optional<CommonStateRecord> Recorded() { return ReadCommonState(database_.get()); }

    // The mirror holds the site's folder alone, with the files of that version.
    void ExpectMirrorHolds(std::uint32_t version, const std::string& name = kSite) {
        EXPECT_EQ(file_test::Names(Mirror()), Names{name});
        const std::string folder = Mirror() + "/" + name;
        EXPECT_EQ(file_test::Names(folder), (Names{kNode, kArchive}));
        EXPECT_EQ(file_test::ReadFile(folder + "/" + kNode), NodeBytes(version));
        EXPECT_TRUE(file_test::ReadFile(folder + "/" + kArchive) == ArchiveBytes(version));
    }
    void ExpectRecorded(std::uint32_t version, const std::string& name = kSite) {
        EXPECT_EQ(Recorded(), (CommonStateRecord{version, name}));
    }

    testing_support::TemporarySystemRoot root_;
    testing_support::TemporaryDirectory install_;
    testing_support::RecordedLog log_;
    LocalRootServer server_;
    SQLite::ConnectionHolder database_;
    Event stop_;
    std::optional<NerioSiteDownloader> downloader_;
};

TEST_F(NerioSiteDownloaderTest, DecisionFollowsTheNameAndTheRecordedVersion) {
    NerioSiteDownloader& downloader = Downloader();
    EXPECT_TRUE(downloader.IsUpdatedNerioCommonSite(Offered(kSite, 1)));
    WriteCommonState(database_.get(), Offered(kSite, 7, 5));
    struct Case {
        const char* name;
        std::uint32_t version;
        bool updated;
    } cases[] = {
        {"Nerio Common", 7, false},
        {"Nerio Common", 6, false},
        {"Nerio Common", 8, true},
        {"Nerio Common", 4294967295, true},
        {"Nerio Common Beta", 1, true}, // another name counts, whatever its version
        {"The Nerio Common site", 7, true},
        {"nerio common", 9, false}, // the words are matched case by case
        {"Nerio  Common", 9, false},
        {"Other Site", 9, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(downloader.IsUpdatedNerioCommonSite(Offered(c.name, c.version)), c.updated)
            << c.name << " v" << c.version;
    EXPECT_FALSE(downloader.IsInitialGatherPending());
    EXPECT_EQ(server_.RequestLines(), Lines{});
}

TEST_F(NerioSiteDownloaderTest, VersionZeroAsksForAFirstGatherAndShortensTheWait) {
    NerioSiteDownloader& downloader = Downloader();
    EXPECT_EQ(downloader.NextWait(), 15 * 60 * MicrosecondsPerSecond);
    server_.Describe(R"({"sites":[{"id":42,"name":"Nerio Common","version":0}]})");
    EXPECT_FALSE(downloader.IsUpdatedNerioCommonSite(Offered(kSite, 0)));
    EXPECT_TRUE(downloader.IsInitialGatherPending());
    EXPECT_EQ(downloader.NextWait(), 60 * MicrosecondsPerSecond);
    EXPECT_EQ(server_.RequestLines(), Lines{"rest PUT /api/nerio-sites/42"});
    EXPECT_EQ(log_.NewLines(),
              Lines{"debug: [Nerio] Initial gather request for Nerio Common Site submitted."});

    // Only a "Nerio Common" site changes the flag.
    EXPECT_FALSE(downloader.IsUpdatedNerioCommonSite(Offered("Other Site", 0)));
    EXPECT_TRUE(downloader.IsInitialGatherPending());
    EXPECT_TRUE(downloader.IsUpdatedNerioCommonSite(Offered(kSite, 1)));
    EXPECT_FALSE(downloader.IsInitialGatherPending());

    for (auto [setting, wait] :
         {std::pair{"0", Duration{0}},
          {"2", 120 * MicrosecondsPerSecond},
          {"4294967295", Duration{4294967295} * 60 * MicrosecondsPerSecond}}) {
        ASSERT_TRUE(
            WriteConfigurationString(2, "NerioService", "Gather", "IntervalMinutes", setting));
        EXPECT_EQ(downloader.NextWait(), wait) << setting;
    }
}

TEST_F(NerioSiteDownloaderTest, FirstDownloadCreatesTheMirrorAndRecordsTheSite) {
    Publish(7);
    ASSERT_FALSE(fs::exists(Mirror()));
    Downloader().RunPass();
    ExpectMirrorHolds(7);
    ExpectRecorded(7);
    const std::string rest = "https://127.0.0.1:" + std::to_string(server_.RestPort());
    EXPECT_EQ(
        log_.NewLines(),
        (Lines{"debug: [Nerio] Retrieving sites info from " + rest + "/api/nerio-sites",
               "debug: [Nerio] Site mastheads are not sourced from custom configuration in Root "
               "Server",
               "debug: [Nerio] Checking if Nerio Common v7 is an updated Nerio Common site",
               "critical: [Nerio] Found updated Nerio Common site Nerio Common v7 available for "
               "download",
               "debug: Downloading " + FileURL(kNode),
               "debug: Download of " + FileURL(kNode) + " verified with sha256 hash.",
               "debug: Downloading " + FileURL(kArchive),
               "debug: Download of " + FileURL(kArchive) + " verified with sha256 hash."}));
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 5u);
    const Lines expected = {"rest GET /api/nerio-sites", "rest GET /api/nerio-using-local-config",
                            "rest GET /api/nerio-sites/42",
                            std::string("files GET /files/42/") + kNode,
                            std::string("files GET /files/42/") + kArchive};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].Line(), expected[i]);
        // Only the REST requests present the client certificate.
        EXPECT_EQ(requests[i].clientCertificate, i < 3 ? "nerio-test-client" : "");
    }

    // Recorded: the next pass ends after the list.
    server_.ClearRequests();
    Downloader().RunPass();
    EXPECT_EQ(log_.NewLines().back(), "debug: [Nerio] No updates found for the Nerio Common site");
    EXPECT_EQ(server_.RequestLines(),
              (Lines{"rest GET /api/nerio-sites", "rest GET /api/nerio-using-local-config"}));
    ExpectMirrorHolds(7);
}

TEST_F(NerioSiteDownloaderTest, NewerVersionReplacesTheSiteAndClearsTheRestOfTheMirror) {
    Publish(7);
    NerioSiteDownloader& downloader = Downloader();
    downloader.RunPass();
    fs::create_directories(Mirror() + "/Old Site/deep");
    file_test::WriteFile(Mirror() + "/stray", "x");
    Publish(8);
    downloader.RunPass();
    ExpectMirrorHolds(8);
    ExpectRecorded(8);

    // Another name: the new folder, then the record, then the old folder goes.
    Publish(1, "Nerio Common Beta");
    downloader.RunPass();
    ExpectMirrorHolds(1, "Nerio Common Beta");
    ExpectRecorded(1, "Nerio Common Beta");
}

TEST_F(NerioSiteDownloaderTest, NothingIsDownloadedForAFirstGatherOrAnotherSite) {
    server_.Describe(R"({"usingLocalConfig":"1","sites":[
        {"id":5,"name":"Other Site","version":3},
        {"id":42,"name":"Nerio Common","version":0}]})");
    NerioSiteDownloader& downloader = Downloader();
    downloader.RunPass();
    EXPECT_TRUE(downloader.IsInitialGatherPending());
    EXPECT_TRUE(downloader.Queue().empty());
    EXPECT_EQ(Recorded(), std::nullopt);
    EXPECT_FALSE(fs::exists(Mirror()));
    EXPECT_EQ(server_.RequestLines(),
              (Lines{"rest GET /api/nerio-sites", "rest GET /api/nerio-using-local-config",
                     "rest PUT /api/nerio-sites/42"}));
    const Lines lines = log_.NewLines();
    EXPECT_THAT(lines, Contains("debug: [Nerio] Site mastheads are sourced from custom "
                                "configuration in Root Server"));
    EXPECT_EQ(lines.back(), "debug: [Nerio] No updates found for the Nerio Common site");
}

// Each case publishes version 8 with a fault over a recorded version 7: the pass ends, logged
// by the given line, and version 7 stays recorded and complete in the mirror.
TEST_F(NerioSiteDownloaderTest, FailedDownloadLeavesTheRecordedSiteWhole) {
    Publish(7);
    NerioSiteDownloader& downloader = Downloader();
    downloader.RunPass();
    const std::string error = "critical: [Nerio] NerioSiteDownloader error: ";
    const std::string node = "/files/42/" + std::string(kNode);
    struct Case {
        const char* label;
        std::string nodeMembers;
        std::string faults;
        std::string line;
    } cases[] = {
        {"manifest answering 500", "",
         R"({"path":"/api/nerio-sites/42","status":500,"body":"no manifest"})",
         "critical: [Nerio] Site data request for site 42 failed with status 500 and response "
         "body: no manifest"},
        {"digest mismatch", "", R"({"path":")" + node + R"(","corrupt":3})",
         error + "sha256 hash validation failure of " + FileURL(kNode)},
        {"size one byte short", R"(,"size":)" + std::to_string(NodeBytes(8).size() + 1), "[]",
         error + "Incorrect size on local storage for " + FileURL(kNode)},
        {"size one byte over", R"(,"size":)" + std::to_string(NodeBytes(8).size() - 1), "[]",
         error + "Incorrect size on local storage for " + FileURL(kNode)},
        {"file missing", "", R"({"path":")" + node + R"(","status":404})",
         error + "Unexpected HTTP response: 404 Not Found"},
        {"name that leaves the folder", R"(,"name":"../escape")", "[]",
         error + "class IllegalFileName on \"../escape\""},
        {"empty name", R"(,"name":"")", "[]", error + "class IllegalFileName on \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Publish(8, kSite, c.nodeMembers);
        server_.SetFaults(c.faults);
        log_.NewLines();
        downloader.RunPass();
        EXPECT_THAT(log_.NewLines(), Contains(c.line));
        ExpectMirrorHolds(7);
        ExpectRecorded(7);
    }
}

// A file-size limit (`ulimit -f`) that the new version's archive outgrows, in a process that
// ignores SIGXFSZ as the service does, fails the download as a full disk would: the failure is
// logged, the partial file goes with the staging folder, and the recorded version stays whole.
TEST_F(NerioSiteDownloaderTest, AFileSizeLimitFailsTheDownloadAsAFullDiskWould) {
    Publish(7);
    NerioSiteDownloader& downloader = Downloader();
    downloader.RunPass();
    Publish(8);
    log_.NewLines();
    {
        const testing_support::SavedSignalHandling saved{SIGPIPE, SIGXFSZ};
        win32::IgnoreWriteSignals();
        // The runtime fits, the archive does not.
        const testing_support::FileSizeLimit limit(ArchiveBytes(8).size() / 2);
        downloader.RunPass();
    }
    EXPECT_THAT(log_.NewLines(),
                Contains("critical: [Nerio] NerioSiteDownloader error: File error \"class "
                         "DiskFullError\" on \"" +
                         install_.Path() +
                         "\\Mirror\\.staging\\service-app.zelarchive\" : "
                         "\"Windows Error 0x70: There is not enough space on "
                         "the disk.\""));
    ExpectMirrorHolds(7);
    ExpectRecorded(7);

    downloader.RunPass();
    ExpectMirrorHolds(8);
    ExpectRecorded(8);
}

// The REST port sends the site list or the manifest request on to plain HTTP, where the same
// answers wait: the request fails there, nothing reaches the plain port, and the pass neither
// records nor downloads anything.
TEST_F(NerioSiteDownloaderTest, RedirectToPlainHTTPIsRefused) {
    const std::string plain = "http://127.0.0.1:" + std::to_string(server_.PlainPort());
    const std::string refused = "HTTP Error 1: Unsupported protocol";
    // Each case offers a newer version, so that a followed redirect shows in every one.
    struct Case {
        const char* path;
        std::uint32_t version;
        std::string line;
    } cases[] = {
        {"/api/nerio-sites", 7,
         "critical: [Nerio] Failed to retrieve all sites info from Root Server: " + refused},
        {"/api/nerio-sites/42", 8,
         "critical: [Nerio] Error retrieving site data for site 42 from Root Server: " + refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Publish(c.version);
        server_.SetFaults(R"({"path":")" + std::string(c.path) +
                          R"(","listener":"rest","redirect":")" + plain + c.path + R"("})");
        server_.ClearRequests();
        Downloader().RunPass();
        EXPECT_THAT(log_.NewLines(), Contains(StartsWith(c.line)));
        EXPECT_EQ(Recorded(), std::nullopt);
        EXPECT_FALSE(fs::exists(Mirror()));
        for (const service_tests::SeenRequest& request : server_.Requests())
            EXPECT_NE(request.listener, "plain") << request.Line();
    }
}

// A site's name is the root server's to choose: the lines that tell it write it as messages write
// names, so that it can forge no line and no two names read alike.
TEST_F(NerioSiteDownloaderTest, ASitesNameIsWrittenIntoTheLogEscaped) {
    const struct Case {
        const char* json; // the name as the site list gives it
        const char* written;
    } cases[] = {
        {R"(Nerio Common\n2026 -- [Nerio] Stopping Nerio service app)",
         "Nerio Common%0A2026 -- [Nerio] Stopping Nerio service app"},
        {R"(Nerio Common\u200b)", "Nerio Common%E2%80%8B"},
        {R"(Nerio Common \u202eX)", "Nerio Common %E2%80%AEX"},
    };
    NerioSiteDownloader& downloader = Downloader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        server_.Describe(std::string(R"({"sites":[{"id":42,"name":")") + c.json +
                         R"(","version":8,"files":[]}]})");
        downloader.RunPass();
        const Lines lines = log_.NewLines();
        EXPECT_THAT(lines, Contains("debug: [Nerio] Checking if " + std::string(c.written) +
                                    " v8 is an updated Nerio Common site"));
        EXPECT_THAT(lines, Contains("critical: [Nerio] Found updated Nerio Common site " +
                                    std::string(c.written) + " v8 available for download"));
    }
}

TEST_F(NerioSiteDownloaderTest, EmptyManifestIsDroppedSilently) {
    Publish(7);
    NerioSiteDownloader& downloader = Downloader();
    downloader.RunPass();
    file_test::WriteFile(Mirror() + "/stray", "x");
    server_.Describe(R"({"sites":[{"id":42,"name":"Nerio Common","version":8,"files":[]}]})");
    downloader.RunPass();
    EXPECT_TRUE(downloader.Queue().empty());
    EXPECT_EQ(log_.NewLines().back(), "critical: [Nerio] Found updated Nerio Common site Nerio "
                                      "Common v8 available for download");
    // Nothing was emptied: the stray file is still there.
    EXPECT_EQ(file_test::Names(Mirror()), (Names{kSite, "stray"}));
    ExpectRecorded(7);
}

// The service idles between passes: every pass, whatever its outcome, ends by handing the
// heap's free memory back, once its work is done (the site recorded, the manifests dropped).
TEST_F(NerioSiteDownloaderTest, EveryPassEndsByCompactingTheHeap) {
    NerioSiteDownloader& downloader = Downloader();
    const std::string node = "/files/42/" + std::string(kNode);
    struct Case {
        const char* label;
        std::uint32_t published;
        std::string faults;
    } cases[] = {
        {"first download", 7, "[]"},
        {"nothing new", 7, "[]"},
        {"failed download", 8, R"({"path":")" + node + R"(","corrupt":3})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Publish(c.published);
        server_.SetFaults(c.faults);
        bool compacted = false;
        std::optional<CommonStateRecord> recordedThen;
        bool queueEmptyThen = false;
        win32::RunBeforeNextCall("HeapCompact", [&] {
            compacted = true;
            recordedThen = Recorded();
            queueEmptyThen = downloader.Queue().empty();
        });
        downloader.RunPass();
        win32::ClearInjectedFailures();
        EXPECT_TRUE(compacted);
        EXPECT_EQ(recordedThen, (CommonStateRecord{7, kSite}));
        EXPECT_TRUE(queueEmptyThen);
    }
    ExpectMirrorHolds(7);
}

TEST_F(NerioSiteDownloaderTest, AllowedDigestsChooseWhichManifestDigestIsChecked) {
    // The manifest's sha256 is wrong and its sha1 right: only a policy of sha1 accepts it.
    Publish(7, kSite, R"(,"hashes":{"sha256":"00"})");
    GetDigestPolicy().Set({"sha1"}, {"sha256"});
    NerioSiteDownloader& downloader = Downloader();
    downloader.RunPass();
    ExpectRecorded(7);
    EXPECT_THAT(log_.NewLines(),
                Contains("debug: Download of " + FileURL(kNode) + " verified with sha1 hash."));

    Publish(8);
    GetDigestPolicy().Set({"sha512"}, {"sha256"});
    downloader.RunPass();
    EXPECT_EQ(log_.NewLines().back(), "critical: [Nerio] NerioSiteDownloader error: No algorithm "
                                      "specified in OpenSSLHashValue.");
    ExpectMirrorHolds(7);
    ExpectRecorded(7);
}

TEST_F(NerioSiteDownloaderTest, BodyBeyondTheManifestSizeIsCutOffAtOnce) {
    // The server would send 64 KiB and then nothing: only a download stopped as soon as it
    // passes the size ends before the inactivity time-out.
    Publish(7, kSite, R"(,"size":100)");
    server_.SetFaults(R"({"path":"/files/42/node-win-x64.exe","stall":65536})");
    server_.WriteContent("v7/" + std::string(kNode), ArchiveBytes(1, 1 << 20));
    NerioSiteDownloader& downloader = Downloader({.inactivityTimeout = 20 * MicrosecondsPerSecond});
    const auto start = Clock::now();
    downloader.RunPass();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(log_.NewLines().back(), "critical: [Nerio] NerioSiteDownloader error: Incorrect "
                                      "size on local storage for " +
                                          FileURL(kNode));
    EXPECT_EQ(Recorded(), std::nullopt);
    EXPECT_TRUE(file_test::Names(Mirror()).empty());
}

TEST_F(NerioSiteDownloaderTest, StalledServerEndsThePassAfterTheInactivityTimeOut) {
    Publish(7);
    server_.SetFaults(R"({"path":"/files/42/service-app.zelarchive","stall":1000})");
    NerioSiteDownloader& downloader = Downloader({.inactivityTimeout = MicrosecondsPerSecond / 2});
    const auto start = Clock::now();
    downloader.RunPass();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_THAT(log_.NewLines().back(),
                StartsWith("critical: [Nerio] NerioSiteDownloader error: HTTP Error 28"));
    EXPECT_EQ(Recorded(), std::nullopt);
    EXPECT_TRUE(file_test::Names(Mirror()).empty());
}

TEST_F(NerioSiteDownloaderTest, LinksPlantedInTheMirrorAreRemovedNeverFollowed) {
    testing_support::TemporaryDirectory outside;
    file_test::WriteFile(outside / "precious", "keep");
    fs::create_directories(Mirror());
    fs::create_directory_symlink(outside.Path(), Mirror() + "/" + MirrorStagingFolderName);
    fs::create_directory_symlink(outside.Path(), Mirror() + "/" + kSite);
    Publish(7);
    Downloader().RunPass();
    ExpectMirrorHolds(7);
    EXPECT_EQ(file_test::Names(outside.Path()), Names{"precious"});
    EXPECT_EQ(file_test::ReadFile(outside / "precious"), "keep");
}

TEST_F(NerioSiteDownloaderTest, FileSystemWithoutExchangeStillReplacesTheSite) {
    Publish(7);
    NerioSiteDownloader& downloader = Downloader();
    downloader.RunPass();
    Publish(8);
    win32::FailNextCall("ExchangeNames", win32::ERROR_NOT_SUPPORTED);
    downloader.RunPass();
    ExpectMirrorHolds(8);
    ExpectRecorded(8);
}

TEST_F(NerioSiteDownloaderTest, PassesRepeatWithTheConfiguredWaitsUntilTheStop) {
    // A pending first gather repeats after its own wait, made short here.
    server_.Describe(R"({"sites":[{"id":42,"name":"Nerio Common","version":0}]})");
    NerioSiteDownloader& downloader =
        Downloader({.initialGatherWait = 50 * MicrosecondsPerMillisecond});
    downloader.Start();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    auto gathers = [&] {
        std::size_t count = 0;
        for (const std::string& line : server_.RequestLines())
            count += line == "rest PUT /api/nerio-sites/42";
        return count;
    };
    while (gathers() < 3 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(gathers(), 3u);
    EXPECT_EQ(log_.NewLines().front(), "debug: [Nerio] Starting site downloader");

    // Once a version is offered the wait is the gather interval: no further pass comes.
    Publish(7);
    while (!Recorded() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ExpectRecorded(7);
    server_.ClearRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server_.RequestLines(), Lines{});
    stop_.Set();
    downloader_.reset();
}

TEST_F(NerioSiteDownloaderTest, StopDuringADownloadEndsItAndThePassWithoutRecordingThenTheThread) {
    Publish(7);
    Downloader().RunPass();
    ExpectRecorded(7);
    // Version 8's archive answers only after a while, far longer than a stop may take.
    Publish(8);
    server_.SetFaults(R"({"path":"/files/42/service-app.zelarchive","delayMs":20000})");
    server_.ClearRequests();
    NerioSiteDownloader& downloader = Downloader();
    downloader.Start();
    ASSERT_TRUE(server_.WaitForRequest("files GET /files/42/service-app.zelarchive"));
    stop_.Set();
    const auto stopped = Clock::now();
    downloader_.reset();
    // The request and the pass ended at once, and the thread did not wait the 15 minutes.
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(3));
    ExpectRecorded(7);
    ExpectMirrorHolds(7);
}

// A root server that keeps silent at any request of a pass: the stop ends the request and the
// pass at once, as no failure, with one debug line.
TEST_F(NerioSiteDownloaderTest, AStopAtAnyRequestOfAPassIsToldByOneDebugLine) {
    const struct Case {
        const char* request;
        std::uint32_t version;
    } cases[] = {
        {"rest GET /api/nerio-sites", 7},
        {"rest GET /api/nerio-using-local-config", 7},
        {"rest PUT /api/nerio-sites/42", 0},
        {"rest GET /api/nerio-sites/42", 7},
        {"files GET /files/42/service-app.zelarchive", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string request = c.request;
        const std::size_t method = request.find(' ');
        const std::size_t path = request.find(' ', method + 1);
        Publish(c.version);
        server_.SetFaults(R"({"listener":")" + request.substr(0, method) + R"(","method":")" +
                          request.substr(method + 1, path - method - 1) + R"(","path":")" +
                          request.substr(path + 1) + R"(","stall":"headers"})");
        server_.ClearRequests();
        stop_.Reset();
        Downloader().Start();
        ASSERT_TRUE(server_.WaitForRequest(c.request));
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // a few of the waits
        log_.NewLines();
        stop_.Set();
        const auto stopped = Clock::now();
        downloader_.reset();
        EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(3));
        EXPECT_EQ(log_.NewLines(),
                  Lines{"debug: [Nerio] NerioSiteDownloader pass ended by the stop"});
        EXPECT_EQ(Recorded(), std::nullopt);
    }
}

TEST_F(NerioSiteDownloaderTest, ProcessKilledInTheMiddleOfADownloadLeavesTheRecordedSiteWhole) {
    Publish(7);
    Downloader().RunPass();
    ExpectRecorded(7);
    // Version 8's archive stops after part of its body, so the pass is caught mid-download.
    Publish(8);
    server_.SetFaults(R"({"path":"/files/42/service-app.zelarchive","stall":100000})");
    testing_support::RunningProgram pass(
        testing_support::ProgramDirectory() + "/site_download_pass",
        {std::to_string(server_.FilePort()), std::to_string(server_.RestPort()),
         service_tests::CertificateFile("")});
    const std::string partial = Mirror() + "/" + MirrorStagingFolderName + "/" + kArchive;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    auto started = [&] {
        std::error_code error;
        const auto size = fs::file_size(partial, error);
        return !error && size > 0;
    };
    while (!started() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(started());
    pass.Kill();

    ExpectRecorded(7);
    EXPECT_EQ(file_test::Names(Mirror()), (Names{kSite, MirrorStagingFolderName}));
    const std::string folder = Mirror() + "/" + kSite;
    EXPECT_EQ(file_test::ReadFile(folder + "/" + kNode), NodeBytes(7));
    EXPECT_TRUE(file_test::ReadFile(folder + "/" + kArchive) == ArchiveBytes(7));

    // The next pass clears what the killed one left and completes the download.
    server_.SetFaults("[]");
    Downloader().RunPass();
    ExpectMirrorHolds(8);
    ExpectRecorded(8);
}

// A version of a site offered in one case of a table.
struct SiteCase {
    const char* label;
    std::string name;
    std::uint32_t version;
};

// A record that cannot be written (a full disk; here the connection refuses writes) leaves the
// mirror as the record has it: the version before goes back in the site's place, so that a
// start deploys what is recorded. Once the record can be written, the next pass completes.
TEST_F(NerioSiteDownloaderTest, RecordThatCannotBeWrittenPutsTheVersionBeforeBack) {
    const SiteCase cases[] = {
        {"first download", kSite, 7},
        {"newer version", kSite, 8},
        {"another name", "Nerio Common Beta", 1},
    };
    NerioSiteDownloader& downloader = Downloader();
    std::optional<CommonStateRecord> before;
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.label);
        Publish(c.version, c.name);
        SQLite::Exec(database_.get(), "PRAGMA query_only = 1", nullptr, nullptr);
        log_.NewLines();
        downloader.RunPass();
        EXPECT_THAT(log_.NewLines(), Contains(StartsWith("critical: [Nerio] NerioSiteDownloader "
                                                         "error: attempt to write a readonly")));
        EXPECT_EQ(Recorded(), before);
        if (before)
            ExpectMirrorHolds(before->version, before->name);
        else
            EXPECT_EQ(file_test::Names(Mirror()), Names{});

        SQLite::Exec(database_.get(), "PRAGMA query_only = 0", nullptr, nullptr);
        downloader.RunPass();
        ExpectMirrorHolds(c.version, c.name);
        ExpectRecorded(c.version, c.name);
        before = CommonStateRecord{c.version, c.name};
    }
}

// The supervisor may be reading the recorded archive (sharing it with readers only) when a newer
// version takes the site's place: the version replaced cannot be removed yet. The pass has done
// its work all the same and says nothing of it; the next pass removes what stayed.
TEST_F(NerioSiteDownloaderTest, ReplacedVersionStillBeingReadIsRemovedByTheNextPass) {
    const SiteCase cases[] = {
        {"newer version", kSite, 8},
        {"another name", "Nerio Common Beta", 1},
    };
    Publish(7);
    NerioSiteDownloader& downloader = Downloader();
    downloader.RunPass();
    std::string recorded = kSite;
    const std::string error = "critical: [Nerio] NerioSiteDownloader error: ";
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.label);
        Publish(c.version, c.name);
        std::optional<WindowsPlatform::FileReadingPath> reading;
        reading.emplace(FileLocation(Mirror() + "/" + recorded + "/" + kArchive));
        log_.NewLines();
        downloader.RunPass();
        EXPECT_THAT(log_.NewLines(), Not(Contains(StartsWith(error))));
        ExpectRecorded(c.version, c.name);
        EXPECT_EQ(file_test::Names(Mirror()), (Names{c.name, MirrorStagingFolderName}));
        EXPECT_EQ(file_test::ReadFile(Mirror() + "/" + c.name + "/" + kNode), NodeBytes(c.version));

        // Nothing new is offered: the next pass downloads nothing and clears what stayed.
        reading.reset();
        server_.ClearRequests();
        downloader.RunPass();
        EXPECT_THAT(log_.NewLines(), Not(Contains(StartsWith(error))));
        EXPECT_EQ(server_.RequestLines(),
                  (Lines{"rest GET /api/nerio-sites", "rest GET /api/nerio-using-local-config"}));
        ExpectMirrorHolds(c.version, c.name);
        ExpectRecorded(c.version, c.name);
        recorded = c.name;
    }
}

} // namespace
