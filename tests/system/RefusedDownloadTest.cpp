// A new site version whose archive arrives corrupt, truncated, oversized or not at all: the
// service refuses it with its log line, and neither the recorded site nor the running
// application changes.
#include "system/FileContents.h"
#include "system/NerioMachine.h"
#include "system/ProcessTable.h"

#include <gtest/gtest.h>

namespace system_tests {
namespace {

constexpr char ArchivePath[] = "/files/42/service-app.zelarchive";

struct RefusedDownload {
    const char* name;
    // A fault rule of the root server for the archive's download, or empty.
    std::string fault;
    // Whether the manifest understates the archive's size by one byte.
    bool sizeUnderstated;
    // What follows "[Nerio] NerioSiteDownloader error: " in the wrapper log; "{url}" stands
    // for the archive's download URL.
    std::string refusal;
};

std::ostream& operator<<(std::ostream& out, const RefusedDownload& download) {
    return out << download.name;
}

class RefusedDownloadTest : public testing::TestWithParam<RefusedDownload> {};

TEST_P(RefusedDownloadTest, LeavesTheRecordedSiteAndTheRunningApplicationAsTheyWere) {
    const RefusedDownload& download = GetParam();
    NerioMachine machine;
    machine.Install();
    machine.Start();
    const ApplicationAnswer running = machine.WaitForApplication(1);
    const std::string mirroredArchive = machine.MirrorSiteFolder() + "/service-app.zelarchive";
    ASSERT_TRUE(SameBytes(mirroredArchive, machine.SiteArchive(1)));

    if (!download.fault.empty())
        machine.SetFaults(R"({"path": ")" + std::string(ArchivePath) +
                          R"(", "listener": "files", )" + download.fault + "}");
    machine.PublishSite(2, {.archiveSizeError = download.sizeUnderstated ? -1 : 0});

    std::string refusal = "[Nerio] NerioSiteDownloader error: " + download.refusal;
    const std::string url = "https://127.0.0.1:" + std::to_string(machine.FilePort()) + ArchivePath;
    if (const std::size_t at = refusal.find("{url}"); at != std::string::npos)
        refusal.replace(at, 5, url);
    // Each pass that refuses the version logs it; two passes show that it is never taken.
    EXPECT_TRUE(machine.WaitForWrapperLog(refusal, 30s, 2)) << machine.WrapperLog();

    const std::optional<RecordedSite> recorded = machine.ReadRecordedSite();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->version, 1u);
    EXPECT_TRUE(SameBytes(mirroredArchive, machine.SiteArchive(1)));
    const std::optional<ApplicationAnswer> still = machine.AskApplication();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->processId, running.processId);
    EXPECT_EQ(still->version, ApplicationVersion(1));
    EXPECT_EQ(CountOf(machine.WrapperLog(), "[Nerio] Starting Nerio service app"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedDownloadTest,
    testing::Values(
        RefusedDownload{"Corrupt", R"("corrupt": 100)", false,
                        "sha256 hash validation failure of {url}"},
        RefusedDownload{"Truncated", R"("truncate": 100)", false,
                        "HTTP Error 18: An unknown error occurred while transferring data from "
                        "the server: transfer closed with "},
        RefusedDownload{"Oversized", "", true, "Incorrect size on local storage for {url}"},
        RefusedDownload{"Stalled", R"("stall": 100)", false, "HTTP Error 28: Timeout was reached"}),
    [](const testing::TestParamInfo<RefusedDownload>& refused) { return refused.param.name; });

} // namespace
} // namespace system_tests
