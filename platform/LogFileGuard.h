// Whether a log path may be the service's own log file. A setting may name any path, by a typo or
// a value cut at a NUL, and the service runs as root: a log that took over what such a path
// names would append to it, change its owner and mode, and rotate it away. So a path is used
// only when it names nothing yet, or a regular file with this one name that the service's own
// account owns, and either way lies in a folder outside the system's trees (LockDownGuard.h).
#pragma once

#include "foundation/files/FileLocation.h"

#include <string>

// Why `location` cannot be the service's log file, as the end of a sentence that begins with
// the path ("names a folder, not a file"); empty when it can. Only looks: nothing is opened for
// writing, changed or made.
std::string LogFileRefusal(const FileLocation& location);
