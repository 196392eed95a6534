// Entries reached from an open folder, never through a symbolic link. Windows reaches an entry
// relative to an open folder through its native API (the root directory of a name); the layers
// above walk and fill trees this way, so that a folder swapped for a link between two steps, or a
// link planted inside the tree, cannot carry a change outside it.
//
// The handles are file handles (FileApi.h): CloseHandle closes them, GetFileInformationByHandle
// describes what they hold (a link as FILE_ATTRIBUTE_REPARSE_POINT alone, a folder where a file
// system is mounted as a folder that is a reparse point, a file bound onto another as a file that
// is one), GetSecurityInfo and SetSecurityInfo
// (Security.h) act on it. Names are single names: "." or "..", or one holding a '/', fails with
// ERROR_INVALID_NAME (123). The calls that act on an entry a listing gave take every name the file
// system holds, one holding a '\' included (an application ported from Windows makes such names
// when it joins paths by hand), since a walk must reach everything in its tree; the calls that
// make a name take only names a path can spell, so a '\' there fails with 123 too. Each call asks
// the failure hook under its own name.
#pragma once

#include "win32/FileApi.h"
#include "win32/FileMarks.h"
#include "win32/Handles.h"
#include "win32/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win32 {

// The entry `name` of an open folder, or, without a folder, the entry a system path names,
// opened as itself: a symbolic link is opened, not followed. A folder's handle can be listed and
// can reach the entries below it.
HANDLE OpenEntryW(HANDLE folder, const char* name);

// The entry a system path names, reached one name at a time from the file system's root (or the
// current folder) with no symbolic link followed at any step: a link on the way fails with
// ERROR_STOPPED_ON_SYMLINK (681), a missing folder with ERROR_PATH_NOT_FOUND (3), a ".." with
// ERROR_INVALID_NAME (123). The last name is opened as itself, as OpenEntryW opens it. A check
// that must act on what it looked at opens its entry so once and asks about the handle.
HANDLE OpenEntryWithoutLinksW(const char* path);

// A name listed in a folder, with whether it may have been a folder when listed (also when the
// file system did not say), and the index of the file it named on its volume, as Windows lists
// a file's id beside its name: the entry may be renamed or replaced before it is used, and the
// index tells a walk whether a name listed later, or the entry opened at the name, holds the
// same file. It is the index GetFileInformationByHandle gives for the entry opened as itself
// (OpenEntryW), on every file system (one whose listings give other numbers, a union of layers,
// has each entry looked at for its own), except where a file system is mounted: the listing
// gives the folder or file beneath.
struct ListedEntry {
    std::string name;
    bool mayBeFolder = true;
    std::uint64_t fileIndex = 0;
};
// Every name in an open folder but "." and "..", those holding a '\' too (which FindFirstFileW,
// handing out paths, never reports). A folder removed while open, before or during the listing,
// holds nothing, as it could go only once empty: its listing is empty, not a failure. Once its
// first records came in, the listing asks the failure hook again, as
// "GetFileInformationByHandleEx", the call through which Windows reads a folder's entries by its
// handle a batch at a time, for the reads that follow.
BOOL ListFolderW(HANDLE folder, std::vector<ListedEntry>& entries);

// The folder that holds an open folder, through its ".." entry: where the folder is now, also
// when it was moved since it was opened; for a folder removed, the folder it was in when it went,
// removed since or not. A walk that climbs back up this way compares the folder it reaches
// (GetFileInformationByHandle) with the one it came down from, and needs no handle of the levels
// above while it is deeper down.
HANDLE OpenParentFolderW(HANDLE folder);

// The folder `relativePath` ('\' or '/' between names) below an open folder, reached one name at
// a time: a symbolic link on the way fails with ERROR_STOPPED_ON_SYMLINK (681), a missing folder
// with ERROR_PATH_NOT_FOUND (3), a file bound where a folder should be (a bind mount) with
// ERROR_BUSY (170), since it can become no folder without an unmount, anything else that is no
// folder with ERROR_DIRECTORY (267).
// With `create`, missing folders are made (as CreateDirectoryW without a security descriptor)
// and a link where the last folder should be is replaced by a new folder. Without a folder,
// `relativePath` is a system path, taken as any path is.
HANDLE OpenFolderBelowW(HANDLE folder, const char* relativePath, BOOL create);

// A file these calls make gets `security` as CreateFileW gives it: never any group or other
// access, not even for the moment before its entries are applied.

// A new, empty file `name` in an open folder, opened like CreateFileW with CREATE_ALWAYS. What
// held the name is removed first instead of being written through: a file, another hard link of
// a file elsewhere, a symbolic link, a link to nothing. Refused with ERROR_SHARING_VIOLATION (32)
// when an open holds that file without FILE_SHARE_DELETE, with ERROR_ACCESS_DENIED (5) when
// it is read-only, a folder or no file at all (a pipe, a device), and with ERROR_BUSY (170) when a
// file system is mounted on it, on a folder or by a bind mount on a file: what is mounted there
// is never replaced.
HANDLE CreateFileInFolderW(HANDLE folder, const char* name, DWORD desiredAccess, DWORD shareMode,
                           const SECURITY_ATTRIBUTES* security = nullptr);

// The file `name` of an open folder, to write in: opened like CreateFileW with OPEN_ALWAYS, so
// created when missing (last error 0) or opened with its contents kept (183). Only a file of that
// one name is kept; a symbolic link, a link to nothing or another hard link of a file elsewhere is
// replaced by a new file, as CreateFileInFolderW replaces it, never written through. Refused with
// ERROR_INVALID_PARAMETER (87) without GENERIC_WRITE or FILE_APPEND_DATA, with
// ERROR_SHARING_VIOLATION (32) when it conflicts with another open, and with ERROR_ACCESS_DENIED
// (5) when it is read-only, a folder or no file at all.
HANDLE OpenFileInFolderW(HANDLE folder, const char* name, DWORD desiredAccess, DWORD shareMode,
                         const SECURITY_ATTRIBUTES* security = nullptr);

// The file `name` of an open folder, to write in, only when it is this process's own by `mark`
// (FileMarks.h: a regular file with this one name, of this account, carrying the mark), or when
// nothing holds the name: then it is made with `security` and given the mark. A claimable file
// there (empty, of this account, that no other account may write and that is no program) is given
// the mark and taken as it is; the caller has chosen a folder where that may be. Anything else at
// the name, a link, a folder, another account's file, a file that holds what someone else wrote,
// one that carries another of this process's marks, is left exactly as it is: ERROR_FILE_EXISTS
// (80). Where the file system holds no marks,
// ERROR_NOT_SUPPORTED (50), and a file made for the attempt is removed again. An existing file
// keeps its access: whatever its owner granted since is kept. Last error 0 for a file made, 183
// for one opened; other refusals as OpenFileInFolderW's.
HANDLE OpenOwnFileInFolderW(HANDLE folder, const char* name, DWORD desiredAccess, DWORD shareMode,
                            const SECURITY_ATTRIBUTES* security, const char* mark);

// What the entry `name` of an open folder is to this process by `mark` (FileMarks.h,
// ClaimOfFile), looked at as itself; FALSE with ERROR_FILE_NOT_FOUND (2) when nothing holds the
// name.
BOOL ClaimOfEntryInFolderW(HANDLE folder, const char* name, const char* mark, FileClaim* claim);

// Deletes the entry `name` of an open folder as DeleteFileW does: whatever is no folder goes (a
// file, a link, which is removed, never followed, a named pipe, a socket, a device node); a
// folder or a read-only entry is refused with ERROR_ACCESS_DENIED (5), a file that an open holds
// without FILE_SHARE_DELETE with ERROR_SHARING_VIOLATION (32), and a file where a file system is
// mounted (a bind mount) with ERROR_BUSY (170): it cannot go without an unmount.
BOOL DeleteFileInFolderW(HANDLE folder, const char* name);

// Gives the entry `existing` of an open folder the name `newName` in that same folder, as
// MoveFileExW does: a file or a link is moved as itself, never followed. With
// MOVEFILE_REPLACE_EXISTING it replaces what held the new name unless that is a folder (5);
// without, whatever holds the new name stays and the call fails with ERROR_ALREADY_EXISTS (183).
// A folder is not moved (5); a missing entry fails with ERROR_FILE_NOT_FOUND (2).
BOOL MoveFileInFolderW(HANDLE folder, const char* existing, const char* newName,
                       DWORD flags = MOVEFILE_REPLACE_EXISTING);

// Removes the empty folder `name` of an open folder as RemoveDirectoryW does: a link in its place
// is removed, never followed; a read-only folder is refused with ERROR_ACCESS_DENIED (5), one that
// holds entries with ERROR_DIR_NOT_EMPTY (145), a folder where a file system is mounted (also one
// mounted since it was listed) with ERROR_BUSY (170), anything else with ERROR_DIRECTORY (267).
BOOL RemoveDirectoryInFolderW(HANDLE folder, const char* name);

// The same for a file a listing gave, only while its name holds the file listed there
// (`fileIndex`, as ListedEntry and GetFileInformationByHandle give it), so that a walk deleting by
// name never takes a file put at the name since in place of the one it listed: when another file
// stands there it fails with ERROR_FILE_NOT_FOUND (2), as the file asked for is not at the name.
// Linux unlinks a name, never a file: a file put at the name in the moment between its look and
// the unlink (the step it asks the failure hook about as "SetFileInformationByHandle", the call
// through which Windows deletes the file it opened) goes in its place. It then finds that the file
// listed kept its link and fails with 2 all the same: the file listed is never taken for deleted
// while it is there, and a caller that must see it go looks for it again. A mount point is refused
// as above (170), whatever index the volume mounted there gives it.
BOOL DeleteFileInFolderW(HANDLE folder, const char* name, std::uint64_t fileIndex);

// The same for the folder open as `directory` (OpenEntryW), which its folder `folder` listed as
// `name`: removed only while the name holds it, as Windows removes a folder through its own
// handle. It is told afterwards, by the links the folder held has left: when another entry stands
// at the name, an empty folder or a link put there since goes in its place, anything else stays,
// and the call fails with 2, the folder held not being there; so does one put there in the moment
// before the unlink, the step it asks the failure hook about as "SetFileInformationByHandle".
BOOL RemoveDirectoryInFolderW(HANDLE folder, const char* name, HANDLE directory);

} // namespace win32
