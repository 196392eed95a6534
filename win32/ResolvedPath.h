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
enum class LastLink { Followed, Kept };
std::string GetResolvedPathNameW(const char* path, LastLink lastLink = LastLink::Followed);

} // namespace win32
