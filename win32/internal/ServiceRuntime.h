// Internal to the stand-in: what the service manager and a service's dispatcher share between
// processes about a service that runs: its folder under the system root, its status file, the
// identity of its process, and the marker of a process that the manager started.
#pragma once

#include "win32/ServiceStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace win32::detail {

// The marker: the name of the service the process was started for.
inline constexpr char ServiceNameVariable[] = "ZEL_SERVICE_NAME";
// The descriptor on which the dispatcher tells the manager that started it that it runs.
inline constexpr char ServiceReadyVariable[] = "ZEL_SERVICE_READY_FD";

// "<root>/services/<NAME>": the name in upper case, escaped as a registry key's name, since
// names that differ only in case name one service.
std::string ServiceFolder(std::u16string_view serviceName);
// Creates the folder and those above it as needed; a Win32 code.
std::uint32_t CreateServiceFolder(const std::string& folder);
// Removes the folder with its files.
void RemoveServiceFolder(const std::string& folder);

// A process as one run of it: the id, its start time and the boot it started in, so that an id
// the system gave to another process later never reads as the service.
struct ProcessStamp {
    int processId = 0;
    std::uint64_t startTime = 0;
    std::string bootId;
};
ProcessStamp CurrentProcessStamp();
// True while the process runs; an ended process that was not reaped yet (a zombie) has ended.
bool IsProcessRunning(const ProcessStamp& stamp);

// Ends (SIGKILL) what runs in the calling process's session outside its own process group, when
// it leads that session as a service process does: the processes the service started in groups
// of their own (its application, with what that started) end with the service, as systemd ends
// what remains of a stopped unit. The service's own group is left: a program it started there
// (a restart of the service) must outlive the stop.
void EndSessionOutsideOwnGroup();

struct RecordedStatus {
    SERVICE_STATUS status{};
    ProcessStamp process;
};
// False when there is no status or it does not read.
bool ReadStatusFile(const std::string& folder, RecordedStatus& recorded);
// Replaces the status file; a Win32 code.
std::uint32_t WriteStatusFile(const std::string& folder, const RecordedStatus& recorded);

// How a start went, told by the started process to the manager that waits for it over a local
// socket:
// ERROR_SUCCESS when its dispatcher runs, otherwise why it could not start. Writing is
// async-signal-safe, for a process between fork and exec.
void WriteStartReport(int fd, std::uint32_t code) noexcept;
// Waits up to `milliseconds`: the code reported, or ERROR_SERVICE_REQUEST_TIMEOUT when the
// process ended or went on without reporting.
std::uint32_t ReadStartReport(int fd, int milliseconds);

// The status that callers see: the recorded one while its process runs; otherwise stopped, with
// 1067 (the process terminated unexpectedly) when it ended without reporting that it stopped.
RecordedStatus LiveStatus(const std::string& folder);

} // namespace win32::detail
