// Entries an application may leave in its folder besides files and folders: sockets, and trees
// deeper than a path can spell (PATH_MAX), made and looked at one folder at a time, relative to
// the folder above.
#pragma once

#include <string>

namespace testing_support {

// Makes `depth` nested folders named `name` below the existing folder `top`, and in the deepest
// one a file of that name. Throws std::runtime_error when the file system refuses.
void MakeFolderChain(const std::string& top, int depth, const std::string& name = "d");

// How many nested folders of that name stand below `top`: what of a chain is still there.
int FolderChainDepth(const std::string& top, const std::string& name = "d");

// Sets or clears the immutable flag of the file at the end of a chain that MakeFolderChain made
// below `top`, so that no removal can take it. False where the user (not root) or the file system
// may not.
bool SetFolderChainEndImmutable(const std::string& top, bool immutable,
                                const std::string& name = "d");

// Binds a Unix socket at `path` and closes it, leaving the socket file behind as a server that
// was killed does. Throws std::runtime_error when that fails.
void MakeSocketFile(const std::string& path);

} // namespace testing_support
