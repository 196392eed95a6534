#include "service/InstallationPaths.h"

#include "platform/ConfigurationString.h"

namespace {

FileLocation InstallChild(TextRange name) {
    return ChildFileLocation(GetInstallDirectory(), name);
}

} // namespace

FileLocation GetInstallDirectory() {
    const ConfigurationString setting(2, "NerioAppEnv", "Nerio", "DIR", DefaultInstallDirectory);
    return FileLocation(setting.Value());
}

FileLocation GetNerioRootDirectory() {
    return InstallChild("Nerio");
}

FileLocation GetCertDirectory() {
    return InstallChild("cert");
}

FileLocation GetMirrorDirectory() {
    return InstallChild("Mirror");
}
