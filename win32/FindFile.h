// Directory search as FindFirstFileW/FindNextFileW give it: the pattern is the last segment of
// the path ("dir/*.txt"); "." and ".." are reported like any other entry. A last segment
// without wildcards looks that one name up. Entries are described without following symbolic
// links (a link is a reparse point, plus the directory bit when it names a directory). A name
// holding a '\' is never reported: no path of the system can spell it (NativePath.h).
#pragma once

#include "win32/FileTime.h"
#include "win32/Handles.h"
#include "win32/LastError.h"
#include "win32/Types.h"

#include <string>

namespace win32 {

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    std::string cFileName; // UTF-8, as the file system holds it
};

// INVALID_HANDLE_VALUE on failure: 3 for a missing directory, 2 when nothing matches.
HANDLE FindFirstFileW(const char* pathAndPattern, WIN32_FIND_DATAW* data);
// False with 18 at the end.
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);

} // namespace win32
