// Internal to the stand-in: starting a program that outlives its starter and is no child of it.
// The program runs as the starter's grandchild, so that the system, not the starter, adopts and
// reaps it; between fork and exec only async-signal-safe calls are made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win32::detail {

// Runs `image` (no arguments) in a session of its own: standard input from /dev/null, standard
// output and error into `outputPath` (replaced), working directory "/", default signal handling,
// exactly `environment`. `reportFd` stays open in it (every other descriptor is close-on-exec);
// a start that fails before the program runs is reported there (ServiceRuntime.h). A Win32 code.
std::uint32_t StartDetachedProcess(const std::string& image,
                                   const std::vector<std::string>& environment,
                                   const std::string& outputPath, int reportFd);

// Runs `arguments` (the image first, a Linux path) with the starter's environment, standard
// streams, session and working directory, and default signal handling; no descriptor beyond
// the standard streams is inherited. Returns once the program runs or could not be run: a
// Win32 code, and the program's process id.
std::uint32_t LaunchDetachedProgram(const std::vector<std::string>& arguments, int& processId);

} // namespace win32::detail
