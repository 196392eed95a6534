#include "support/TemporaryDirectory.h"
#include "zelreg/ZelregCommands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

// Runs a command in-process against the current system root.
Result Zelreg(std::vector<std::string> arguments, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    int code = zelreg::RunCommand(arguments, in, out, err);
    return {code, out.str(), err.str()};
}

// Runs a shell line; the exit status of its last command.
int Shell(const std::string& line) {
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file of a registry tree with its bytes, by path relative to the root.
std::map<std::string, std::string> TreeContents(const std::string& root) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/registry")) {
        std::string relative = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            contents[relative] = "<key>";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            contents[relative] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return contents;
}

TEST(Zelreg, ExportImportRoundTripsByteForByte) {
    testing_support::TemporarySystemRoot source;
    const std::vector<std::vector<std::string>> sets = {
        {"HKLM\\Software\\Tavrin\\App", "Text", "REG_SZ", "Hello \"Été\"\n"},
        {"HKLM\\Software\\Tavrin\\App", "", "REG_SZ", "default"},
        {"HKLM\\Software\\Tavrin\\App", "Number", "REG_DWORD", "0xFFFFFFFF"},
        {"HKLM\\Software\\Tavrin\\App", "Path", "REG_EXPAND_SZ", "%TEMP%\\x"},
        {"HKLM\\Software\\Tavrin\\App", "List", "REG_MULTI_SZ", "one", "two"},
        {"HKLM\\Software\\Tavrin\\App", "Blob", "REG_BINARY", "00ff10"},
        {"HKLM\\Software\\Tavrin\\App", "SizeZero", "hex(1)"},
        {"HKLM\\Software\\Tavrin\\App", "TerminatorOnly", "REG_SZ", ""},
        {"HKLM\\Software\\Tavrin\\App", "Odd", "hex(1)", "61,00,00"},
        {"HKLM\\Software\\Tavrin\\50% / .dot", "=name", "REG_SZ", "x"},
        {"HKCU\\Software\\User", "v", "REG_DWORD", "7"},
    };
    for (const auto& set : sets) {
        std::vector<std::string> arguments{"set"};
        arguments.insert(arguments.end(), set.begin(), set.end());
        ASSERT_EQ(Zelreg(arguments).code, 0) << set[0] << " " << set[1];
    }
    ASSERT_EQ(Zelreg({"set", "HKLM\\Software\\Empty\\Key", "x", "REG_SZ", "y"}).code, 0);
    ASSERT_EQ(Zelreg({"delete", "HKLM\\Software\\Empty\\Key", "x"}).code, 0);

    testing_support::TemporaryDirectory target;
    std::string program = ZELREG_PATH;
    auto at = [&](const std::string& root) { return "ZEL_SYSTEM_ROOT='" + root + "' " + program; };
    ASSERT_EQ(Shell(at(source.Path()) + " export > '" + target.Path() + "/first.txt' && " +
                    at(source.Path()) + " export | " + at(target.Path()) + " import && " +
                    at(target.Path()) + " export > '" + target.Path() + "/second.txt'"),
              0);
    std::ifstream first(target / "first.txt");
    std::ifstream second(target / "second.txt");
    std::string firstText(std::istreambuf_iterator<char>(first), {});
    std::string secondText(std::istreambuf_iterator<char>(second), {});
    EXPECT_EQ(firstText, secondText);
    EXPECT_NE(firstText.find("[HKEY_LOCAL_MACHINE\\Software\\Empty\\Key]"), std::string::npos);
    EXPECT_NE(firstText.find("\"SizeZero\"=hex(1):\n"), std::string::npos);

    auto sourceTree = TreeContents(source.Path());
    auto targetTree = TreeContents(target.Path());
    EXPECT_EQ(sourceTree.size(), 21u); // 10 keys, 11 values
    EXPECT_EQ(sourceTree, targetTree);
}

TEST(Zelreg, SetQueryAndDelete) {
    testing_support::TemporarySystemRoot root;
    EXPECT_EQ(Zelreg({"set", "HKLM\\Software\\A", "N", "REG_DWORD", "0x10"}).code, 0);
    EXPECT_EQ(Zelreg({"query", "HKLM\\SOFTWARE\\a", "n"}).out, "16\n");
    EXPECT_EQ(Zelreg({"set", "HKLM\\Software\\A\\Sub", "L", "REG_MULTI_SZ", "x", "y"}).code, 0);
    EXPECT_EQ(Zelreg({"query", "HKLM\\Software\\A\\Sub", "L"}).out, "x\ny\n");
    EXPECT_EQ(Zelreg({"query", "HKLM\\Software\\A"}).out,
              "\"N\"=dword:00000010\n[HKEY_LOCAL_MACHINE\\Software\\A\\Sub]\n");

    Result missing = Zelreg({"query", "HKLM\\Software\\A", "Nope"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("The system cannot find the file specified."), std::string::npos);
    EXPECT_EQ(Zelreg({"set", "HKLM\\Software\\A", "N", "REG_DWORD", "4294967296"}).code, 1);
    EXPECT_EQ(Zelreg({"set", "HKLM\\Software\\A", "N", "REG_WHAT", "1"}).code, 1);
    EXPECT_EQ(Zelreg({"set", "HKXY\\Software", "N", "REG_SZ", "1"}).code, 1);
    EXPECT_EQ(Zelreg({"frobnicate"}).code, 2);
    EXPECT_EQ(Zelreg({"import"}, "[HKLM\\X]\n\"a\"=nonsense\n").code, 1);
    EXPECT_EQ(Zelreg({"import"}, "\"a\"=sz:\"x\"\n").code, 1);

    EXPECT_EQ(Zelreg({"delete", "HKLM\\Software\\A", "N"}).code, 0);
    EXPECT_EQ(Zelreg({"query", "HKLM\\Software\\A", "N"}).code, 1);
    EXPECT_EQ(Zelreg({"delete", "HKLM\\Software\\A"}).code, 0);
    EXPECT_EQ(Zelreg({"query", "HKLM\\Software\\A\\Sub"}).code, 1);
}

TEST(Zelreg, InitSeedsMachineValuesOnce) {
    testing_support::TemporarySystemRoot root;
    testing_support::TemporaryDirectory files;
    std::ofstream(files / "machine-id") << "3d1219c7c4c5404aaa1f6d2a48adfda4\n";
    ASSERT_EQ(Zelreg({"set", "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "InstallDate",
                      "REG_DWORD", "5"})
                  .code,
              0);
    Result result = Zelreg({"init", "--machine-id", files / "machine-id"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Zelreg({"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "MachineGuid"}).out,
              "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4\n");
    EXPECT_EQ(
        Zelreg({"query", "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "InstallDate"})
            .out,
        "5\n");
    std::string computerName =
        Zelreg({"query", "HKLM\\System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                "ComputerName"})
            .out;
    EXPECT_FALSE(computerName.empty());
    EXPECT_LE(computerName.size(), 16u);

    // A second run changes nothing, even from another machine id.
    std::ofstream(files / "machine-id") << "00000000000000000000000000000001\n";
    EXPECT_EQ(Zelreg({"init", "--machine-id", files / "machine-id"}).out, "");
    EXPECT_EQ(Zelreg({"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "MachineGuid"}).out,
              "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4\n");

    testing_support::TemporarySystemRoot fresh;
    std::ofstream(files / "machine-id") << "not an id\n";
    EXPECT_EQ(Zelreg({"init", "--machine-id", files / "machine-id"}).code, 1);
}

} // namespace
