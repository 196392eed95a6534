// Internal to the stand-in: the systemd unit that starts an automatically started service at
// boot and stops it at shutdown. The unit runs the image with the service manager's marker, so
// the service's dispatcher connects as after a start through the manager, and systemd's stop
// (SIGTERM to the main process) is the stop control. Paths are below $ZEL_SYSTEMD_ROOT when set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win32::detail {

struct BootUnit {
    std::u16string serviceName;
    std::u16string displayName;
    std::string image;
    // "NAME=value" entries.
    std::vector<std::string> environment;
};

// "zel-<name>.service": the name in lower case, bytes that a unit name cannot hold as \xNN.
std::string BootUnitName(std::u16string_view serviceName);
// Writes and enables the unit where systemd runs (/run/systemd/system exists); does nothing
// elsewhere. A Win32 code; ERROR_INVALID_NAME for an image path or text a unit cannot hold.
std::uint32_t InstallBootUnit(const BootUnit& unit);
// Disables and removes the unit, if there is one.
void RemoveBootUnit(std::u16string_view serviceName);
// Whether the unit or its link is there, in whole or in part.
bool HasBootUnit(std::u16string_view serviceName);

} // namespace win32::detail
