// Where a path truly leads, for checks that must not be fooled by how it is spelled.
#pragma once

#include "win32/Handles.h"

#include <string>

namespace win32 {

// The absolute Linux path that the system path `path` names once every symbolic link on the way
// is followed and every "." and ".." is gone (a relative path counts from the current folder).
// The part that does not exist is taken as it is spelled, so a folder that is still to be made
// resolves too. Empty on failure, with the last error: ERROR_CANT_RESOLVE_FILENAME (1921) for
// links that lead round in a circle or nest too deep, ERROR_INVALID_NAME (123) for an empty path,
// the code of a folder on the way that cannot be looked at.
// With LastLink::Kept, a link that is the last name stays as it is: the path then names what a
// call opening the entry as itself (OpenEntryW) reaches, with every folder on the way resolved.
//
// A link is followed only when it belongs to root or to the account this process runs as. The
// service resolves paths that it then writes, locks down or removes as root, and another
// account's link could send that change wherever the account likes; the kernel's own guard
// (fs.protected_symlinks, for folders writable by all) never sees a path resolved here. Any other
// link on the way ends the resolution with ERROR_STOPPED_ON_SYMLINK (681), and LastRefusedLink
// tells which link it was and whose.
//
// Each name is looked at once, from the folder reached before it, and a link's owner is read
// from the very link whose text is then followed: another account that exchanges a link it may
// write with root's between two steps is either refused or never looked at.
enum class LastLink { Followed, Kept };
std::string GetResolvedPathNameW(const char* path, LastLink lastLink = LastLink::Followed);

// The same resolution, and the entry it ends at opened as itself in that same walk (as
// OpenEntryW opens it: a folder can be listed; a last link kept is the link), for a check that
// must act on the entry the path was resolved to, not on what the path names a moment later.
// `resolved` gets the path as GetResolvedPathNameW gives it, also when nothing is there: then
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (2) for a missing last name, ERROR_PATH_NOT_FOUND
// (3) for a missing folder on the way, ERROR_DIRECTORY (267) for a file on the way. Other
// failures leave `resolved` empty, with GetResolvedPathNameW's codes.
HANDLE OpenResolvedEntryW(const char* path, LastLink lastLink, std::string& resolved);

struct RefusedLink {
    std::string path;  // the link itself, as a Linux path
    std::string owner; // the name of the account it belongs to (AccountName.h)
};
// The link that last ended a resolution on this thread.
RefusedLink LastRefusedLink();

} // namespace win32
