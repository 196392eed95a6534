#include "service/DirectoryPermissions.h"

#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "platform/ConfigurationString.h"
#include "platform/DirectorySecurity.h"
#include "platform/LockDownGuard.h"
#include "service/InstallationPaths.h"

#include <vector>

namespace {

// Administrators, LocalSystem and the current user.
constexpr int kServiceAccessMode = 2;

void LogCritical(TextRange text, TextRange location = {}) {
    if (IsLogCategoryEnabled("critical"))
        LogStatement("critical") << text << location;
}

FileLocation DataDirectorySetting(TextRange module) {
    const ConfigurationString setting(2, "NerioAppEnv", module, "DIR", "");
    return FileLocation(setting.Value());
}

// The lines around one adjustment; `adjust` may throw.
template <typename Adjust>
void AdjustLogged(const FileLocation& location, Adjust adjust) {
    try {
        LogCritical("[Nerio] Begin adjusting File Ownership and Security Settings for ",
                    location.Text());
        adjust();
        LogCritical("[Nerio] Finished adjusting File Ownership and Security Settings.");
    } catch (...) {
        LogCritical("[Nerio] Encountered an error changing directory permissions for ",
                    location.Text());
    }
}

// The folders the service makes and works in below the install folder, each above those it
// holds.
std::vector<FileLocation> ServiceFolders(const FileLocation& install) {
    const FileLocation nerio = ChildFileLocation(install, "Nerio");
    return {nerio, ChildFileLocation(nerio, "service-app"), ChildFileLocation(nerio, "logs"),
            ChildFileLocation(install, "Mirror"), ChildFileLocation(install, "cert")};
}

// A walk leaves the volumes mounted in its tree as they are; those of the service's own folders
// are the service's all the same, whatever volume they lie on, so each such folder is a top of
// its own. The volumes mounted below them stay as they are.
void AdjustMountedServiceFolders(const FileLocation& install) {
    if (install.IsEmpty()) // names no folder: the install folder's own lock-down said so
        return;
    for (const FileLocation& folder : ServiceFolders(install)) {
        if (IsMountedFolder(folder))
            AdjustDirectoryPermissions(folder);
    }
}

} // namespace

void AdjustDirectoryPermissions(const FileLocation& location) {
    AdjustLogged(location, [&] {
        if (HasProtectedAutoInheritedDacl(location)) {
            if (IsLogCategoryEnabled("debug"))
                LogStatement("debug") << "Inheritance Permissions set correctly for parent "
                                         "directory. Skipping inheritance adjustment.";
        } else {
            SetDirectorySecurity(location, kServiceAccessMode);
        }
        SetTreeSecurity(location, kServiceAccessMode, true);
    });
}

std::string InstallDirectoryRefusal(const FileLocation& install) {
    GuardFoldersHolding(install);
    return LockDownRefusal(install);
}

void AdjustDataDirectoryPermissions() {
    const FileLocation etl = DataDirectorySetting("ETL");
    const FileLocation work = DataDirectorySetting("WORK");
    const FileLocation install = GetInstallDirectory();
    GuardFoldersHolding(install);
    AdjustDirectoryPermissions(install);
    AdjustMountedServiceFolders(install);
    for (const FileLocation* data : {&etl, &work}) {
        if (!data->Exists() || install.IsAncestorOf(*data))
            continue;
        const std::string refusal = LockDownRefusal(*data);
        if (refusal.empty())
            AdjustDirectoryPermissions(*data);
        else
            LogCritical("[Nerio] Skipping File Ownership and Security Settings: ", refusal);
    }
}
