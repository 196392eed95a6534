// The root server answering a request with a body that never ends: the service gives the
// request up with its log line, its memory stays bounded, and the application keeps running.
#include "system/NerioMachine.h"
#include "system/ProcessTable.h"

#include <gtest/gtest.h>

namespace system_tests {
namespace {

struct EndlessAnswer {
    const char* name;
    // The request path and the listener that answers it.
    const char* path;
    const char* listener;
    // The line that gives the request up.
    const char* refusal;
};

std::ostream& operator<<(std::ostream& out, const EndlessAnswer& answer) {
    return out << answer.path;
}

class EndlessAnswerTest : public testing::TestWithParam<EndlessAnswer> {};

TEST_P(EndlessAnswerTest, IsGivenUpWithinBoundedMemory) {
    const EndlessAnswer& answer = GetParam();
    NerioMachine machine;
    machine.Install();
    machine.Start();
    const int service = machine.ServiceProcess();
    const ApplicationAnswer running = machine.WaitForApplication(1);
    const std::uint64_t before = FindProcess(service)->residentBytes;

    machine.SetFaults(R"({"path": ")" + std::string(answer.path) + R"(", "listener": ")" +
                      answer.listener + R"(", "endless": 1})");
    // A newer version, so that its manifest and files are asked for.
    machine.PublishSite(2);
    // Watched until the service has given the request up twice; a service that reads on
    // without bound is stopped before it takes the machine's memory.
    constexpr std::uint64_t bound = 256u << 20;
    std::uint64_t most = before;
    const bool givenUp = WaitUntil(
        [&] {
            const std::optional<ProcessEntry> process = FindProcess(service);
            most = std::max(most, process ? process->residentBytes : 0);
            return most > before + bound || CountOf(machine.WrapperLog(), answer.refusal) >= 2;
        },
        60s, 20ms);
    if (most > before + bound)
        machine.KillService();
    EXPECT_TRUE(givenUp);
    EXPECT_LE(most, before + bound) << "resident memory grew from " << before << " to " << most;
    EXPECT_GE(CountOf(machine.WrapperLog(), answer.refusal), 2u);
    const std::optional<ApplicationAnswer> still = machine.AskApplication();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->processId, running.processId);
    EXPECT_EQ(machine.ReadRecordedSite()->version, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, EndlessAnswerTest,
    testing::Values(
        EndlessAnswer{"SiteList", "/api/nerio-sites", "rest",
                      "[Nerio] Failed to retrieve all sites info from Root Server: "},
        EndlessAnswer{"LocalConfiguration", "/api/nerio-using-local-config", "rest",
                      "[Nerio] NerioSiteDownloader error: "},
        EndlessAnswer{"Manifest", "/api/nerio-sites/42", "rest",
                      "[Nerio] Error retrieving site data for site 42 from Root Server: "},
        EndlessAnswer{"File", "/files/42/service-app.zelarchive", "files",
                      "[Nerio] NerioSiteDownloader error: Incorrect size on local storage for "}),
    [](const testing::TestParamInfo<EndlessAnswer>& endless) { return endless.param.name; });

} // namespace
} // namespace system_tests
