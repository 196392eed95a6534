// An application archive whose entry names climb out of the application folder, or name places
// elsewhere: the service writes nothing outside the folder.
#include "support/ArchiveWriter.h"
#include "system/FileContents.h"
#include "system/NerioMachine.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace system_tests {
namespace {

namespace fs = std::filesystem;

// The paths whose names hold `mark`: below `folder` outside `allowed`, or, not recursively,
// directly in `folder`.
std::vector<std::string> MarkedPaths(const std::string& folder, const std::string& mark,
                                     const std::string& allowed, bool recursively) {
    std::vector<std::string> found;
    std::error_code ignored;
    const auto look = [&](const fs::directory_entry& entry) {
        const std::string path = entry.path().string();
        if (entry.path().filename().string().find(mark) != std::string::npos &&
            path.rfind(allowed + "/", 0) != 0)
            found.push_back(path);
    };
    if (recursively) {
        for (auto entry = fs::recursive_directory_iterator(folder, ignored);
             entry != fs::recursive_directory_iterator(); entry.increment(ignored))
            look(*entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            look(entry);
    }
    return found;
}

struct HostileEntry {
    const char* name;
    // The entry's name, with "{mark}" for a name no file of the machine or the system has and
    // "{machine}" for the machine's folder; a name that ends with '/' is a folder.
    const char* entry;
};

std::ostream& operator<<(std::ostream& out, const HostileEntry& entry) {
    return out << entry.entry;
}

class ArchiveTraversalTest : public testing::TestWithParam<HostileEntry> {};

TEST_P(ArchiveTraversalTest, NothingIsWrittenOutsideTheApplicationFolder) {
    NerioMachine machine;
    machine.Install();
    machine.Start();
    machine.WaitForApplication(1);

    const std::string mark = "escaped-" + std::to_string(::getpid());
    std::string name = GetParam().entry;
    name = std::regex_replace(name, std::regex("\\{mark\\}"), mark);
    name = std::regex_replace(name, std::regex("\\{machine\\}"), machine.Path());
    const std::string source = machine.PrepareApplication(2);
    machine.PublishArchive(
        2, testing_support::BuildArchive(testing_support::ArchiveEnvelope::Compressed,
                                         [&](testing_support::ArchiveWriter& writer) {
                                             for (const char* file : {"index.js", "package.json"})
                                                 writer.File(file, FileBytes(source + "/" + file));
                                             if (name.back() == '/')
                                                 writer.Directory(name);
                                             else
                                                 writer.File(name, "from a hostile archive\n");
                                         }));
    // The service either deploys the archive, the entry kept inside the folder, or refuses it.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::optional<ApplicationAnswer> answer = machine.AskApplication();
            return (answer && answer->version == ApplicationVersion(2)) ||
                   machine.WrapperLog().find("[Nerio] Failed to update service application: ") !=
                       std::string::npos;
        },
        30s));

    EXPECT_EQ(MarkedPaths(machine.Path(), mark, machine.DeployedFolder(), true),
              std::vector<std::string>{});
    const fs::path top = machine.Path();
    for (const fs::path& place : {fs::path("/"), fs::temp_directory_path(), top.parent_path()})
        EXPECT_EQ(MarkedPaths(place.string(), mark, machine.DeployedFolder(), false),
                  std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Names, ArchiveTraversalTest,
    testing::Values(HostileEntry{"Parent", "../{mark}.txt"},
                    HostileEntry{"ParentOfASubfolder", "sub/../../{mark}.txt"},
                    HostileEntry{"FarAbove", "../../../../../../../../../../../../{mark}.txt"},
                    HostileEntry{"BackslashParent", "..\\..\\..\\{mark}.txt"},
                    HostileEntry{"AbsolutePath", "{machine}/{mark}.txt"},
                    HostileEntry{"Root", "/{mark}.txt"},
                    HostileEntry{"NetworkShare", "\\\\127.0.0.1\\share\\{mark}.txt"},
                    HostileEntry{"Drive", "C:\\{mark}.txt"},
                    HostileEntry{"FolderInTheParent", "../{mark}/"}),
    [](const testing::TestParamInfo<HostileEntry>& entry) { return entry.param.name; });

} // namespace
} // namespace system_tests
