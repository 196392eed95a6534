// What the application writes reaches its log unchanged but for the line ends, in rotating files
// kept under their size limit, and none of it is lost, however fast it comes.
#include "system/FileContents.h"
#include "system/NerioMachine.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace system_tests {
namespace {

// What the demo application writes, DEMO_FLOOD_BYTES of it, before it serves.
const std::string FloodLine =
    "demo-app output flood: the quick brown fox jumps over the lazy dog\n";

TEST(ApplicationLogTest, AFloodOfOutputIsKeptWholeInRotatedFiles) {
    NerioMachine machine;
    constexpr std::size_t lines = 150000;
    constexpr std::uint64_t limit = 2 << 20;
    // An agent setting "_NerioAppEnv_" + X gives the application the variable X.
    machine.SetSetting("NerioAppEnv", "DEMO", "FLOOD_BYTES",
                       std::to_string(lines * FloodLine.size()));
    machine.SetSetting("Nerio", "Logging", "LogMaxSize", std::to_string(limit));
    machine.Install();
    machine.Start();
    const ApplicationAnswer answer = machine.WaitForApplication(1);

    const std::string log = machine.InstallFolder() + "/Nerio/logs/service-app.log";
    std::string crlfLine = FloodLine;
    crlfLine.insert(crlfLine.size() - 1, "\r");
    // The files, newest last: the backups .9 to .0, then the log itself.
    const auto kept = [&] {
        std::string text;
        for (int backup = 9; backup >= 0; --backup)
            text += FileBytes(log + "." + std::to_string(backup));
        return text + FileBytes(log);
    };
    ASSERT_TRUE(WaitUntil([&] { return kept().find("{\"app\":") != std::string::npos; }, 30s));
    const std::string text = kept();
    EXPECT_EQ(CountOf(text, "\n"), lines + 2) << "besides the flood, one line to each stream";
    // The streams are logged interleaved in the order they are read: the line the application
    // writes to standard error before its flood may land inside a line of the flood, which the
    // service read in two pieces. Without it, every line of the flood is whole.
    std::string flood = text;
    const std::string errorLine = "demo-app: pid " + std::to_string(answer.processId) +
                                  " starting in " + machine.DeployedFolder() + "\r\n";
    const std::size_t errorAt = flood.find(errorLine);
    ASSERT_NE(errorAt, std::string::npos);
    flood.erase(errorAt, errorLine.size());
    EXPECT_EQ(CountOf(flood, crlfLine), lines);
    EXPECT_FALSE(std::filesystem::exists(log + ".10"));
    for (int backup = 0; backup <= 9; ++backup) {
        const std::string file = log + "." + std::to_string(backup);
        // A file takes whole batches (a second of output at most), and rotates once over.
        if (std::filesystem::exists(file)) {
            EXPECT_LE(std::filesystem::file_size(file), 4 * limit) << file;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(log + ".0"));
}

} // namespace
} // namespace system_tests
