// The service's folders. Every file of the service is found below the install directory, which
// the agent's setting "NerioAppEnv"/"Nerio"/"DIR" names; each call reads the setting anew.
#pragma once

#include "foundation/files/FileLocation.h"

#include <string>

// The install directory without the setting. Written as the system's own paths are (the stand-in
// makes "/opt/tavrin/zel-nerio" of it), so joined names follow with the system's '\'.
inline constexpr char DefaultInstallDirectory[] = "\\opt\\tavrin\\zel-nerio";

// The setting, or DefaultInstallDirectory when it is absent. An existing empty setting gives the
// empty location, from which the other folders cannot be made (EmptyFileLocationError).
FileLocation GetInstallDirectory();
// The setting as messages name it: "the registry value \"value\" of \"HKEY_LOCAL_MACHINE\\...\"".
std::string InstallDirectorySettingName();
// <install>\Nerio: the Node.js runtime, the application folder and the logs.
FileLocation GetNerioRootDirectory();
// <install>\cert: the client certificate, its key and the CA certificate.
FileLocation GetCertDirectory();
// <install>\Mirror: the downloaded site files.
FileLocation GetMirrorDirectory();
