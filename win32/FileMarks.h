// Marks that a program gives the files it makes for itself, so that it can tell them later from
// whatever else stands at their names: a mark stays with its file across renames and restarts,
// and no other account can give one or take one away. Windows could keep such a mark in a stream
// that only SYSTEM may write; here it is the extended attribute "trusted.zel.<name>", a namespace
// that only a process with CAP_SYS_ADMIN (root) may read or write.
#pragma once

#include "win32/Handles.h"
#include "win32/Types.h"

namespace win32 {

// Gives the open file the mark `name`: ERROR_NOT_SUPPORTED (50) where its file system holds no
// such marks, ERROR_ACCESS_DENIED (5) for an account that may not give them.
BOOL SetFileMarkW(HANDLE file, const char* name);

// How the entry open as `entry` (a file handle, one of OpenEntryW's as well) stands to the
// account this process runs as and the mark `name`. This is the one rule by which a program tells
// a file it made from one it did not: only `Own` is its own. A file made for it beforehand (by an
// operator's `install -m 600 /dev/null`, or a log rotator's new file) is `Claimable`: nothing in
// it can be lost and no other account can write it, so a program may mark it and take it. A file
// that carries another of the program's marks is one it made for another use (the other of two
// logs that a setting points at the same file), never taken for this one.
enum class FileClaim {
    Own,              // a regular file with this one name, of this account, carrying the mark
    Claimable,        // the same without the mark: empty, no group or other write, no program
    Link,             // a symbolic link
    Folder,           // a folder
    Mounted,          // a file where a file system is mounted (a bind mount)
    NotAFile,         // a pipe, a socket or a device
    OtherNames,       // a regular file with more than one name
    OtherAccount,     // a regular file of another account
    MarksUnsupported, // a regular file on a file system that holds no marks
    OtherMark,        // a regular file of this account with another mark but not this one
    Unmarked,         // a regular file of this account without the mark that holds something
    OthersMayWrite,   // an empty one without the mark that group or others may write
    Executable,       // an empty one without the mark with an execute or set-id bit
    Unknown,          // it could not be looked at: the last error says why
};
FileClaim ClaimOfFile(HANDLE entry, const char* mark);

} // namespace win32
