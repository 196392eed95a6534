// What /proc shows of the machine's processes, for checks made from outside the service: which
// processes a process has, in which state, since when, and what they cost.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace system_tests {

struct ProcessEntry {
    int id = 0;
    int parent = 0;
    int session = 0;
    char state = '?';        // 'Z' for a zombie
    std::string commandLine; // the arguments joined by blanks
    // Since the machine booted, as CLOCK_BOOTTIME counts.
    std::chrono::milliseconds startTime{0};
    // User and system time used so far.
    std::chrono::milliseconds cpuTime{0};
    std::uint64_t residentBytes = 0;
};

std::vector<ProcessEntry> ListProcesses();
// Nothing when the process has gone (a zombie is still there).
std::optional<ProcessEntry> FindProcess(int id);
std::vector<ProcessEntry> ChildrenOf(int id);
// There and not a zombie.
bool IsAlive(int id);

// The most resident memory the process has had (VmHWM); 0 when it has gone.
std::uint64_t PeakResidentBytes(int id);
// The process's share of the memory it maps (Pss): its own pages whole, each page it shares with
// other processes divided among them; 0 when it has gone.
std::uint64_t ProportionalBytes(int id);

// Now, as ProcessEntry::startTime counts.
std::chrono::milliseconds TimeSinceBoot();

// "1234 (Z) node ." per process, for failure messages.
std::string Describe(const std::vector<ProcessEntry>& processes);

} // namespace system_tests
