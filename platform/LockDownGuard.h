// The one check that every lock-down of ownership and permissions passes through, in the spirit
// of `rm --preserve-root`: whatever a setting names, the service never takes over
//   - the file system's root,
//   - the system's own top-level folders: /etc, /usr, /var, /home, /boot, /proc, /sys, /dev,
//     /run, /tmp, /root, /srv, /opt, /lib, /lib32, /lib64, /libx32, /bin, /sbin, /mnt, /media
//     (those folders themselves, not the folders below them, such as /opt/nerio or
//     /var/lib/nerio),
//   - a folder that holds the folder given to `GuardFoldersHolding` (the install folder).
// Locations are compared once resolved: links followed, "." and ".." gone, so "/var/../etc", a
// link to /usr, or "/bin" where it is a link to "/usr/bin" are all caught. A location that cannot
// be resolved is refused too.
#pragma once

#include "foundation/core/ExceptionPL.h"
#include "foundation/files/FileLocation.h"

#include <string>
#include <vector>

// A lock-down refused by the guard; its message says which folder and why.
class LockDownRefused : public ExceptionPL {
public:
    using ExceptionPL::ExceptionPL;
};

// Why a lock-down over `location` is refused, as a sentence naming the location; empty when it
// is allowed. The empty location names nothing and is allowed: what acts on it fails on its own.
std::string LockDownRefusal(const FileLocation& location);
// LockDownRefused with that sentence.
void CheckLockDownAllowed(const FileLocation& location);

// From now on the folders that hold `folder` are refused as well; the empty location clears it.
// The service names its install folder here before it locks anything down.
void GuardFoldersHolding(const FileLocation& folder);

// The system folders the guard refuses, as system paths. Tests put folders of their own in place
// of the system's; the previous list is returned.
std::vector<std::string> ReplaceGuardedSystemFolders(std::vector<std::string> folders);
