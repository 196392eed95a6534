#include "win32/CommandLine.h"

#include "support/ProgramRun.h"
#include "win32/ErrorCodes.h"
#include "win32/FailureHook.h"
#include "win32/LastError.h"
#include "win32/LocalMemory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace win32;

std::vector<std::u16string> Split(const char16_t* text) {
    int count = -1;
    char16_t** arguments = CommandLineToArgvW(text, &count);
    EXPECT_NE(arguments, nullptr);
    if (!arguments)
        return {};
    std::vector<std::u16string> result(arguments, arguments + count);
    EXPECT_EQ(arguments[count], nullptr);
    EXPECT_EQ(LocalFree(arguments), nullptr);
    return result;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

TEST(CommandLine, SplitsIntoOneBlockThatLocalFreeReleases) {
    EXPECT_EQ(Split(u"prog \"a b\" c\\\"d"),
              (std::vector<std::u16string>{u"prog", u"a b", u"c\"d"}));
}

TEST(CommandLine, AnEmptyLineGivesTheExecutable) {
    const std::string path = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(Split(u""), std::vector<std::u16string>{std::u16string(path.begin(), path.end())});
}

TEST(CommandLine, FailuresGiveNullAndTheLastError) {
    int count = 0;
    EXPECT_EQ(CommandLineToArgvW(nullptr, &count), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CommandLineToArgvW(u"a", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    FailNextCall("CommandLineToArgvW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(CommandLineToArgvW(u"a", &count), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// What a process was started with comes back from its own command line exactly: blanks,
// quotes, backslashes, empty arguments and text beyond ASCII; ill-formed UTF-8 as U+FFFD.
TEST(CommandLine, AProcessSplitsItsOwnLineIntoItsArguments) {
    const std::string probe = testing_support::ProgramDirectory() + "/command_line_probe";
    const std::vector<std::string> arguments = {"--encrypt", "a b",       "",
                                                "\"",        "x\\\"y\\",  "\\\\srv\\share\\",
                                                "tab\there", "line\nend", "\xC3\xA9\xE2\x82\xAC",
                                                "-restart"};
    const testing_support::ProgramRun run = testing_support::RunProgram(probe, arguments);
    ASSERT_EQ(run.exitCode, 0);
    std::istringstream lines(run.output);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);)
        seen.push_back(FromHex(line));
    std::vector<std::string> expected{probe};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(seen, expected);

    const testing_support::ProgramRun illFormed = testing_support::RunProgram(probe, {"a\xFFz"});
    EXPECT_EQ(illFormed.output.substr(illFormed.output.find('\n') + 1), "61efbfbd7a\n");
}

} // namespace
