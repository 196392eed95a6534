// Where a path truly leads, for checks that must not be fooled by how it is spelled.
#pragma once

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
enum class LastLink { Followed, Kept };
std::string GetResolvedPathNameW(const char* path, LastLink lastLink = LastLink::Followed);

struct RefusedLink {
    std::string path;  // the link itself, as a Linux path
    std::string owner; // the name of the account it belongs to (AccountName.h)
};
// The link that last ended a resolution on this thread.
RefusedLink LastRefusedLink();

} // namespace win32
