// The one check that every lock-down of ownership and permissions passes through, in the spirit
// of `rm --preserve-root`: whatever a setting names, the service never takes over the file
// system's root, the system's own folders, or a folder that holds the folder given to
// `GuardFoldersHolding` (the install folder), nor a folder that it reaches through a link of
// another account than root or its own (win32/ResolvedPath.h). One table says how far each system
// folder reaches:
//   - its whole tree: /etc, /usr, /boot, /bin, /sbin, /lib, /lib32, /lib64, /libx32, /dev, /proc,
//     /sys, /run;
//   - itself and each folder directly in it: /var, /home, /usr/local (so /var/lib and a user's
//     home are refused, /var/lib/nerio and /home/alice/nerio are not);
//   - itself alone: /opt, /srv, /mnt, /media, /tmp, /root.
// The entry nearest to a location decides, so /usr/local/lib/nerio, two folders below /usr/local,
// is allowed although /usr's tree holds it. Locations are compared once resolved: links
// followed, "." and ".." gone, so "/var/../etc", a link to /usr, or "/bin" where it is a link to
// "/usr/bin" are all caught. A location that cannot be resolved is refused too.
//
// A lock-down acts on the entry its location was resolved to, opened in the walk that resolved
// it (`OpenForLockDown`), and the guard is asked about that handle: about where the kernel says
// the entry is and what it is, never again about a path that could lead elsewhere by then.
//
// A log file is the service's to write only in a folder outside the system's trees (the first
// list, the exception below /usr/local included): `LogFolderRefusal`.
#pragma once

#include "foundation/core/ExceptionPL.h"
#include "foundation/files/FileLocation.h"
#include "foundation/threads/AutoHandle.h"
#include "win32/Types.h"

#include <string>
#include <vector>

// A lock-down refused by the guard; its message says which folder and why.
class LockDownRefused : public ExceptionPL {
public:
    using ExceptionPL::ExceptionPL;
};

// How far a system folder's protection reaches.
enum class GuardedReach {
    Itself,            // the folder alone
    ItselfAndChildren, // the folder and each folder directly in it
    WholeTree,         // the folder and everything below it
};

struct GuardedFolder {
    std::string path; // as the system spells it; resolved when compared
    GuardedReach reach;
};

// Why a lock-down over `location` is refused, as a sentence naming the location; empty when it
// is allowed. The empty location names nothing and is allowed: what acts on it fails on its own.
std::string LockDownRefusal(const FileLocation& location);
// LockDownRefused with that sentence.
void CheckLockDownAllowed(const FileLocation& location);

// The entry `location` names, for a lock-down to change it and nothing else: every folder on the
// way resolved and the last name opened as itself (a link there is opened, not followed), in one
// walk that opens each name once and follows each link it judged (win32/ResolvedPath.h). The
// guard is then asked about the handle: LockDownRefused when it is a guarded folder, also one
// reached by a way that was changed during the walk. No handle when nothing is there; other
// failures throw the file error of the opening table.
AutoHandle OpenForLockDown(const FileLocation& location);

// The end of a sentence that begins with a path whose resolution (win32/ResolvedPath.h) failed
// with `error`: the link of another account it passes through and whose it is, or the error.
std::string ResolutionRefusal(win32::DWORD error);

// Why a log file in `folder` is refused: the folder lies in one of the system's trees. Empty
// when it is allowed.
std::string LogFolderRefusal(const FileLocation& folder);

// From now on the folders that hold `folder` are refused as well; the empty location clears it.
// The service names its install folder here before it locks anything down.
void GuardFoldersHolding(const FileLocation& folder);

// Whether the resolved folder `resolved` is the folder given to GuardFoldersHolding or lies in it:
// what is there is the service's own by place (its database, its application's files).
bool LiesInHeldFolder(const std::string& resolved);

// The system folders the guard refuses. Tests put folders of their own in place of the
// system's; the previous table is returned. The file system's root is always refused.
std::vector<GuardedFolder> ReplaceGuardedSystemFolders(std::vector<GuardedFolder> folders);
