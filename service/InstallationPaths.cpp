#include "service/InstallationPaths.h"

#include "platform/ConfigurationKey.h"
#include "platform/ConfigurationString.h"
#include "platform/RegistryAccess.h"

namespace {

constexpr char application[] = "NerioAppEnv";
constexpr char module[] = "Nerio";
constexpr char variable[] = "DIR";

FileLocation InstallChild(TextRange name) {
    return ChildFileLocation(GetInstallDirectory(), name);
}

} // namespace

FileLocation GetInstallDirectory() {
    const ConfigurationString setting(2, application, module, variable, DefaultInstallDirectory);
    return FileLocation(setting.Value());
}

std::string InstallDirectorySettingName() {
    ConfigurationKey key;
    BuildConfigurationKey(2, application, module, variable, key);
    return RegistryValueSubject(key.root, key.keyPath, key.valueName);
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
