// Ownership and access of the folders the service works in, set at start-up: Administrators,
// LocalSystem and the service's own user get full control over each whole tree. No lock-down
// ever runs over a folder that platform/LockDownGuard.h guards (the file system's root, the
// system's own folders, a folder that holds the install folder).
#pragma once

#include "foundation/files/FileLocation.h"

#include <string>

// The tree at `location`. Never throws: a failure, a refusal of the guard included, is logged at
// "critical" with the location (not the failure's text) and the rest of the tree is left as it is.
void AdjustDirectoryPermissions(const FileLocation& location);

// Why the service may not work in the install folder `install` (GetInstallDirectory): it is one
// that the guard refuses, or the setting is empty and names none. Empty when it may. From now on
// the guard also refuses the folders that hold `install`.
std::string InstallDirectoryRefusal(const FileLocation& install);

// The install directory, then each folder of the service's own below it that is a volume's
// mount point, which the install directory's walk leaves alone ("Nerio", its "service-app" and
// "logs", "Mirror", "cert"; volumes mounted below those stay as they are), then the application's
// data folders "NerioAppEnv"/"ETL"/"DIR" and
// "NerioAppEnv"/"WORK"/"DIR" when they exist and the install directory's walk did not reach
// them: judged by where the folder opened lies (LiesInTreeOf), not by its name, since a name
// below the install directory may pass a link to elsewhere, or a volume mounted there, which the
// walk leaves alone. A data folder that the guard refuses is skipped with a line that says why.
// Errors of reading the settings and of handling their paths propagate.
void AdjustDataDirectoryPermissions();
