// Internal to the stand-in: starting a program that outlives its starter and is no child of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win32::detail {

// Runs `image` (no arguments) in a session of its own, as the grandchild of the caller, so that
// the system, not the caller, adopts it: standard input from /dev/null, standard output and
// error into `outputPath` (replaced), working directory "/", default signal handling, exactly
// `environment`. `reportFd` stays open in it (every other descriptor is close-on-exec); a start
// that fails before the program runs is reported there (ServiceRuntime.h). A Win32 code.
std::uint32_t StartDetachedProcess(const std::string& image,
                                   const std::vector<std::string>& environment,
                                   const std::string& outputPath, int reportFd);

} // namespace win32::detail
