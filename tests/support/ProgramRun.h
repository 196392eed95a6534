// Runs a program as a child process and collects its standard output, for tests of what
// happens once per process.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramRun {
    int exitCode = -1; // -1 when the program did not end normally
    std::string output;
    std::string errors; // standard error read apart (CapturedOutput::StandardAndErrorsApart)
};

// Each variable of `environment` is set to its value in the child, or removed from its
// environment when the value is absent; the rest of this process's environment is passed on.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// What of a child's output is read: its standard output, that and its errors together, both
// each on its own, or its errors alone, read as its output, with its standard input and output
// closed (as some supervisors start a program).
enum class CapturedOutput { Standard, StandardAndErrors, StandardAndErrorsApart, ErrorsAlone };

// A program running as a child process, its standard output read through a pipe. A child still
// running when the object goes is killed.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const EnvironmentChanges& environment = {},
                   CapturedOutput captured = CapturedOutput::Standard);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    int ProcessId() const { return child_; }
    // Reads output until `text` has appeared, keeping it for ReadLine and ReadAll; false when the
    // output ended or the time ran out first.
    bool WaitForOutput(std::string_view text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next line of output without its line end; what is left (maybe empty) at the end.
    std::string ReadLine();
    // The output up to its end.
    std::string ReadAll();
    // With StandardAndErrorsApart: both streams up to their ends, read as they come so that
    // neither can fill up.
    void ReadAll(std::string& output, std::string& errors);
    // Stops reading the standard output, as a reader such as `head -1` that has ended: the
    // program's next writes there fail (SIGPIPE, or EPIPE where it is ignored).
    void CloseOutput();
    // The exit code once the program has ended; -1 when it did not end normally, or was waited
    // for (or killed) already.
    int Wait();
    // Ends the program at once (SIGKILL), as a crash would, and waits for it.
    void Kill();

private:
    bool ReadMore();

    int child_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::string pending_;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const EnvironmentChanges& environment = {},
                      CapturedOutput captured = CapturedOutput::Standard);

// RunProgram as the user "nobody" (uid and gid 65534, no other groups), as someone without
// rights would run it; the tests run as root. `setpriv` changes the user and runs the program.
ProgramRun RunProgramAsNobody(const std::string& program, const std::vector<std::string>& arguments,
                              const EnvironmentChanges& environment = {},
                              CapturedOutput captured = CapturedOutput::Standard);

// This process's environment with `changes` made, as "name=value" texts.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes);

// The null-terminated array of pointers into `texts` that the exec and spawn calls take.
std::vector<char*> ExecPointers(std::vector<std::string>& texts);

// The directory of the running test program, where the programs and libraries it tests are built.
std::string ProgramDirectory();

} // namespace testing_support
