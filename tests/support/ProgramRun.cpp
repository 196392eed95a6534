#include "support/ProgramRun.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace testing_support {

std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool changed = false;
        for (const auto& change : changes)
            changed = changed || change.first == name;
        if (!changed)
            entries.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            entries.push_back(name + "=" + *value);
    }
    return entries;
}

std::vector<char*> ExecPointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const EnvironmentChanges& environment, CapturedOutput captured) {
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = ChangedEnvironment(environment);
    std::vector<char*> argv = ExecPointers(argumentTexts);
    std::vector<char*> envp = ExecPointers(environmentTexts);

    const bool errorsApart = captured == CapturedOutput::StandardAndErrorsApart;
    int pipeEnds[2];
    int errorEnds[2] = {-1, -1};
    if (pipe2(pipeEnds, O_CLOEXEC) != 0 || (errorsApart && pipe2(errorEnds, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captured == CapturedOutput::ErrorsAlone) {
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    }
    if (captured == CapturedOutput::StandardAndErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    if (errorsApart)
        posix_spawn_file_actions_adddup2(&actions, errorEnds[1], STDERR_FILENO);
    const int spawned =
        posix_spawn(&child_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (errorsApart)
        close(errorEnds[1]);
    output_ = pipeEnds[0];
    errors_ = errorEnds[0];
    if (spawned != 0) {
        child_ = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    }
}

RunningProgram::~RunningProgram() {
    if (child_ > 0)
        Kill();
    if (output_ >= 0)
        close(output_);
    if (errors_ >= 0)
        close(errors_);
}

void RunningProgram::CloseOutput() {
    if (output_ >= 0)
        close(output_);
    output_ = -1;
}

bool RunningProgram::ReadMore() {
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count > 0) {
            pending_.append(buffer, static_cast<std::size_t>(count));
            return true;
        }
        if (count == 0 || errno != EINTR)
            return false;
    }
}

bool RunningProgram::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{output_, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return false;
        if (!ReadMore())
            return false;
    }
    return true;
}

std::string RunningProgram::ReadLine() {
    std::size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
        if (!ReadMore())
            return std::exchange(pending_, std::string());
    }
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

std::string RunningProgram::ReadAll() {
    while (ReadMore()) {
    }
    return std::exchange(pending_, std::string());
}

void RunningProgram::ReadAll(std::string& output, std::string& errors) {
    output = std::exchange(pending_, std::string());
    pollfd streams[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
    std::string* targets[2] = {&output, &errors};
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (poll(streams, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (int index = 0; index < 2; ++index) {
            if (streams[index].fd < 0 || streams[index].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t count = read(streams[index].fd, buffer, sizeof buffer);
            if (count > 0)
                targets[index]->append(buffer, static_cast<std::size_t>(count));
            else if (count == 0 || errno != EINTR)
                streams[index].fd = -1; // the stream has ended: poll skips it from now on
        }
    }
}

int RunningProgram::Wait() {
    // Waiting for no child in particular would take any other child of the test.
    if (child_ < 0)
        return -1;
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunningProgram::Kill() {
    kill(child_, SIGKILL);
    Wait();
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const EnvironmentChanges& environment, CapturedOutput captured) {
    RunningProgram running(program, arguments, environment, captured);
    ProgramRun run;
    if (captured == CapturedOutput::StandardAndErrorsApart)
        running.ReadAll(run.output, run.errors);
    else
        run.output = running.ReadAll();
    run.exitCode = running.Wait();
    return run;
}

ProgramRun RunProgramAsNobody(const std::string& program, const std::vector<std::string>& arguments,
                              const EnvironmentChanges& environment, CapturedOutput captured) {
    std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                      program};
    asNobody.insert(asNobody.end(), arguments.begin(), arguments.end());
    return RunProgram("/usr/bin/setpriv", asNobody, environment, captured);
}

std::string ProgramDirectory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

} // namespace testing_support
