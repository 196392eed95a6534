// Internal to the stand-in: marks and the claim rule on descriptors, for the calls that open and
// make files (FolderEntries.cpp) and for FileMarks.h.
#pragma once

#include "win32/FileMarks.h"

#include <sys/stat.h>

namespace win32::detail {

// 0, or the code of the failure (SetFileMarkW's).
DWORD SetMarkOnDescriptor(int descriptor, const char* name) noexcept;

// Whether the file open (for reading or writing) as `descriptor` carries a mark of another name
// than `name`, or cannot be looked at for it: a file made for another use.
bool CarriesOtherMarkOnDescriptor(int descriptor, const char* name) noexcept;

// 0, or the code of the failure; a file without the mark has none to lose.
DWORD RemoveMarkOnDescriptor(int descriptor, const char* name) noexcept;

// How a descriptor was opened: as an entry only (O_PATH), whose file's attributes are read through
// its /proc/self/fd entry, or for reading or writing.
enum class DescriptorKind { EntryOnly, Opened };

// The claim of the entry open as `descriptor`, whose status is `status`; the last error is set
// for Unknown.
FileClaim ClaimOfDescriptor(int descriptor, DescriptorKind kind, const struct stat& status,
                            const char* mark) noexcept;

// What a regular file of this account with one name and without the mark is, by its `status`:
// one that holds something the program did not write stays another's (Unmarked); an empty one
// that no other account can write and that is no program may become its own (Claimable).
FileClaim ClaimOfUnmarkedFile(const struct stat& status) noexcept;

} // namespace win32::detail
