// Runs the service executable as a command in the test's system root: the crypto libraries
// beside it, its standard output and errors read apart.
#pragma once

#include "support/ProgramRun.h"

#include <filesystem>
#include <string>
#include <vector>

inline testing_support::ProgramRun
RunNerioServiceCommand(const std::vector<std::string>& arguments) {
    return testing_support::RunProgram(NERIO_SERVICE_PATH, arguments,
                                       {{"ZEL_LIBPATH", std::nullopt}},
                                       testing_support::CapturedOutput::StandardAndErrorsApart);
}

// The process's working directory, changed for as long as the object lives.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::string& directory)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~ScopedCurrentDirectory() { std::filesystem::current_path(previous_); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};
