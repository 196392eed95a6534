#include "system/ProcessTable.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace system_tests {

namespace {

std::chrono::milliseconds FromTicks(unsigned long long ticks) {
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds(ticks * 1000 /
                                     static_cast<unsigned long long>(ticksPerSecond));
}

// What a /proc file holds; empty once the process has gone, also in the middle of the read.
std::string ReadWhole(const std::filesystem::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (file < 0)
        return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            text.clear();
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
    return text;
}

std::optional<ProcessEntry> ReadEntry(int id) {
    const std::filesystem::path folder = "/proc/" + std::to_string(id);
    const std::string stat = ReadWhole(folder / "stat");
    // The command name in parentheses may hold blanks and parentheses itself.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    ProcessEntry entry;
    entry.id = id;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skipped;
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    unsigned long long startTicks = 0;
    long residentPages = 0;
    fields >> entry.state >> entry.parent >> skipped >> entry.session;
    for (int field = 7; field < 14; ++field)
        fields >> skipped;
    fields >> userTicks >> systemTicks;
    for (int field = 16; field < 22; ++field)
        fields >> skipped;
    fields >> startTicks >> skipped >> residentPages;
    if (!fields)
        return std::nullopt;
    entry.cpuTime = FromTicks(userTicks + systemTicks);
    entry.startTime = FromTicks(startTicks);
    entry.residentBytes =
        static_cast<std::uint64_t>(residentPages) * static_cast<std::uint64_t>(getpagesize());
    std::string arguments = ReadWhole(folder / "cmdline");
    while (!arguments.empty() && arguments.back() == '\0')
        arguments.pop_back();
    for (char& byte : arguments)
        byte = byte == '\0' ? ' ' : byte;
    entry.commandLine = arguments;
    return entry;
}

} // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> processes;
    std::error_code ignored;
    for (const auto& folder : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = folder.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (std::optional<ProcessEntry> entry = ReadEntry(std::stoi(name)))
            processes.push_back(std::move(*entry));
    }
    return processes;
}

std::optional<ProcessEntry> FindProcess(int id) {
    return ReadEntry(id);
}

std::vector<ProcessEntry> ChildrenOf(int id) {
    std::vector<ProcessEntry> children;
    for (ProcessEntry& process : ListProcesses()) {
        if (process.parent == id)
            children.push_back(std::move(process));
    }
    return children;
}

bool IsAlive(int id) {
    const std::optional<ProcessEntry> entry = FindProcess(id);
    return entry && entry->state != 'Z';
}

namespace {

// The value of a "Name:   123 kB" line of a /proc file, in bytes; 0 when there is none.
std::uint64_t KilobytesLine(const std::string& file, const std::string& name) {
    const std::string text = ReadWhole(file);
    const std::size_t at = text.find("\n" + name + ":");
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + name.size() + 2)) * 1024;
}

} // namespace

std::uint64_t PeakResidentBytes(int id) {
    return KilobytesLine("/proc/" + std::to_string(id) + "/status", "VmHWM");
}

std::uint64_t ProportionalBytes(int id) {
    // The first line of the roll-up names the mappings, so every value line follows a line end.
    return KilobytesLine("/proc/" + std::to_string(id) + "/smaps_rollup", "Pss");
}

std::chrono::milliseconds TimeSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::milliseconds(static_cast<long long>(now.tv_sec) * 1000 +
                                     now.tv_nsec / 1000000);
}

std::string Describe(const std::vector<ProcessEntry>& processes) {
    std::string text;
    for (const ProcessEntry& process : processes)
        text +=
            std::to_string(process.id) + " (" + process.state + ") " + process.commandLine + "\n";
    return text.empty() ? "none\n" : text;
}

} // namespace system_tests
