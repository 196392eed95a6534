// Ownership and access of the folders the service installs and writes to: the local
// Administrators group owns them, and Administrators, LocalSystem and (in the widest mode)
// the current user get full control, on one directory or over a whole tree.
#pragma once

#include "foundation/core/DebuggableException.h"
#include "foundation/files/FileLocation.h"
#include "foundation/threads/AutoHandle.h"
#include "win32/Security.h"

#include <array>

namespace Windows {
// Windows returned no security descriptor.
class NullSecurityDescriptor : public DebuggableException {};
} // namespace Windows

// The well-known SID function could not be had from the system.
class OSFunctionalityUnavailable : public DebuggableException {};

// The access entries of one mode: 0 Administrators; 1 also LocalSystem; 2 also the current
// user. Every entry grants GENERIC_ALL with SET_ACCESS; with `inherit` the entries pass to
// sub-folders and files.
class AccessRules {
public:
    AccessRules(int mode, bool inherit);
    AccessRules(const AccessRules&) = delete;
    AccessRules& operator=(const AccessRules&) = delete;

    win32::DWORD Count() const noexcept { return count_; }
    const win32::EXPLICIT_ACCESS_W* Entries() const noexcept { return entries_.data(); }
    win32::PSID AdministratorsSid() noexcept { return administratorsSid_.data(); }

private:
    win32::DWORD count_ = 0;
    std::array<win32::BYTE, win32::SECURITY_MAX_SID_SIZE> administratorsSid_{};
    std::array<win32::BYTE, win32::SECURITY_MAX_SID_SIZE> localSystemSid_{};
    std::array<win32::EXPLICIT_ACCESS_W, 3> entries_{};
};

// True when the path's DACL is both protected and auto-inherited; false on any failure. The
// entry open as `entry` (OpenForLockDown) is asked the same, so that the lock-down decides on
// the entry it changes.
bool HasProtectedAutoInheritedDacl(const FileLocation& path);
bool HasProtectedAutoInheritedDacl(win32::HANDLE entry);

// The one place that writes security: merges the rules into `oldDacl` (or makes the DACL of
// them alone) and sets it with the Administrators as owner, enabling the take-ownership
// privilege and trying once more when the first attempt is refused.
void ApplyAccessRules(const FileLocation& path, AccessRules& rules, const win32::ACL* oldDacl,
                      win32::DWORD securityInformation);

// Every lock-down opens its entry once, in the walk that resolves its path, and asks the guard of
// LockDownGuard.h about that handle (OpenForLockDown): a guarded folder throws LockDownRefused
// and is left as it is. Only the handle is changed. Each call also takes the entry opened so
// (`entry`, `top`, with `path` naming it in messages), so that one open serves every decision
// and change made on one folder.

// A directory, the one asked for on whatever volume, gets the rules of `mode` in the protected
// form; a file or a link is left alone.
void SetDirectorySecurity(const FileLocation& path, int mode);
void SetDirectorySecurity(win32::HANDLE entry, const FileLocation& path, int mode);

// Every directory and file below and including `path`; with `replace` a directory's DACL holds
// only the new entries. The top is the folder asked for, on whatever volume; symbolic links and
// mount points below it are leaves: never followed, never changed.
void SetTreeSecurity(const FileLocation& path, int mode, bool replace);
void SetTreeSecurity(AutoHandle top, const FileLocation& path, int mode, bool replace);

// Whether `path`, or the entry open as `entry`, is a folder where a file system is mounted (a bind
// mount too): a walk of the tree that holds it leaves it alone, so a folder of the service's own
// there is locked down as a top.
bool IsMountedFolder(const FileLocation& path);
bool IsMountedFolder(win32::HANDLE entry);

// Whether the lock-down of the tree open as `top` reaches the entry open as `entry`: it is that
// folder or lies below it, with no folder where a file system is mounted on the way down, which
// the walk leaves alone. Judged by where the entries are, not by how they were named: a name
// below the top that passes a link, or ".." out of it, may lead elsewhere.
bool LiesInTreeOf(win32::HANDLE top, win32::HANDLE entry);

// The file `path` alone, with one name only, gets the rules of `mode` in the protected form; a
// folder, a link, a file with other hard links or a missing entry is left alone, so nothing
// below a folder and no other name is ever reached. Failures to apply are swallowed as in a
// tree.
void SetSingleFileSecurity(const FileLocation& path, int mode);
