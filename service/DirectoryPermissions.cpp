#include "service/DirectoryPermissions.h"

#include "foundation/files/FileIOError.h"
#include "foundation/logging/LogManager.h"
#include "foundation/logging/LogStatement.h"
#include "foundation/threads/AutoHandle.h"
#include "platform/ConfigurationString.h"
#include "platform/DirectorySecurity.h"
#include "platform/LockDownGuard.h"
#include "service/InstallationPaths.h"
#include "win32/FileApi.h"
#include "win32/ResolvedPath.h"

#include <exception>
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

// The folder `location` open as `entry` (OpenForLockDown), adjusted: every decision is taken on
// that entry and every change made to it, so the folder the guard allowed is the folder locked
// down, whatever its path names meanwhile.
void AdjustOpened(AutoHandle entry, const FileLocation& location) {
    if (!entry.IsValid())
        throw InvalidFileAttrs(location.Text(), 0);
    if (HasProtectedAutoInheritedDacl(entry.Get())) {
        if (IsLogCategoryEnabled("debug"))
            LogStatement("debug") << "Inheritance Permissions set correctly for parent "
                                     "directory. Skipping inheritance adjustment.";
    } else {
        SetDirectorySecurity(entry.Get(), location, kServiceAccessMode);
    }
    SetTreeSecurity(std::move(entry), location, kServiceAccessMode, true);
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
        AutoHandle entry;
        std::exception_ptr refusal;
        try {
            entry = OpenForLockDown(folder);
        } catch (const LockDownRefused&) {
            // Below the install folder the guard allowed, only a volume mounted there is refused.
            refusal = std::current_exception();
        } catch (...) {
            continue;
        }
        if (refusal || (entry.IsValid() && IsMountedFolder(entry.Get())))
            AdjustLogged(folder, [&] {
                if (refusal)
                    std::rethrow_exception(refusal);
                AdjustOpened(std::move(entry), folder);
            });
    }
}

// Whether the entry open as `entry` is a symbolic link, which a lock-down leaves as it is.
bool IsLink(const AutoHandle& entry) {
    win32::BY_HANDLE_FILE_INFORMATION information;
    return entry.IsValid() && win32::GetFileInformationByHandle(entry.Get(), &information) &&
           (information.dwFileAttributes &
            (win32::FILE_ATTRIBUTE_REPARSE_POINT | win32::FILE_ATTRIBUTE_DIRECTORY)) ==
               win32::FILE_ATTRIBUTE_REPARSE_POINT;
}

void LogSkipped(TextRange refusal) {
    LogCritical("[Nerio] Skipping File Ownership and Security Settings: ", refusal);
}

// The data folder `data`, when something is there, the install folder's lock-down (of the tree
// open as `install`) did not reach it and the guard allows it; otherwise a line that says why not.
void AdjustDataFolder(const FileLocation& data, const AutoHandle& install) {
    AutoHandle entry;
    std::exception_ptr failure;
    try {
        entry = OpenForLockDown(data);
    } catch (const LockDownRefused& refused) {
        LogSkipped(refused.MessageText());
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!entry.IsValid() && !failure) // nothing there
        return;
    // Covered by the install folder's tree where it lies, whatever way its name took there.
    if (entry.IsValid() && install.IsValid() && LiesInTreeOf(install.Get(), entry.Get()))
        return;
    // A setting that names a link: the lock-down leaves the link as it is, and where it leads
    // only decides the line (a folder the guard refuses is named as skipped).
    if (IsLink(entry)) {
        if (const std::string refusal = LockDownRefusal(data); !refusal.empty())
            return LogSkipped(TextRange(refusal));
    }
    AdjustLogged(data, [&] {
        if (failure)
            std::rethrow_exception(failure);
        AdjustOpened(std::move(entry), data);
    });
}

} // namespace

void AdjustDirectoryPermissions(const FileLocation& location) {
    AdjustLogged(location, [&] { AdjustOpened(OpenForLockDown(location), location); });
}

std::string InstallDirectoryRefusal(const FileLocation& install) {
    if (install.IsEmpty())
        return InstallDirectorySettingName() + " is empty";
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
    // What the install folder's tree was, to tell the data folders it covered.
    std::string resolved;
    const AutoHandle installTree(install.IsEmpty()
                                     ? win32::INVALID_HANDLE_VALUE
                                     : win32::OpenResolvedEntryW(install.ToString().c_str(),
                                                                 win32::LastLink::Kept, resolved));
    for (const FileLocation* data : {&etl, &work}) {
        // An empty setting names no folder.
        if (!data->IsEmpty())
            AdjustDataFolder(*data, installTree);
    }
}
