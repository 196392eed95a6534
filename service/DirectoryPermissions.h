// Ownership and access of the folders the service works in, set at start-up: Administrators,
// LocalSystem and the service's own user get full control over each whole tree.
#pragma once

#include "foundation/files/FileLocation.h"

// The tree at `location`. Never throws: a failure is logged at "critical" with the location (not
// the failure's text) and the rest of the tree is left as it is.
void AdjustDirectoryPermissions(const FileLocation& location);

// The install directory, then the application's data folders "NerioAppEnv"/"ETL"/"DIR" and
// "NerioAppEnv"/"WORK"/"DIR" when they exist and do not lie below it (there the install
// directory's tree covered them). Errors of reading the settings and of handling their paths
// propagate.
void AdjustDataDirectoryPermissions();
