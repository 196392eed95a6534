// Runs a program as a child process and collects its standard output, for tests of what
// happens once per process.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramRun {
    int exitCode = -1; // -1 when the program did not end normally
    std::string output;
};

// Each variable of `environment` is set to its value in the child, or removed from its
// environment when the value is absent; the rest of this process's environment is passed on.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const EnvironmentChanges& environment = {});

// This process's environment with `changes` made, as "name=value" texts.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes);

// The null-terminated array of pointers into `texts` that the exec and spawn calls take.
std::vector<char*> ExecPointers(std::vector<std::string>& texts);

// The directory of the running test program, where the programs and libraries it tests are built.
std::string ProgramDirectory();

} // namespace testing_support
