// The operations that change the file system at a FileLocation. Each refuses the empty location
// (EmptyFileLocationError) unless said otherwise, and fails with the FileIOError classes of
// FileErrorTables.h. Read-only entries get the attribute cleared for the operation; symbolic
// links are removed, never followed.
#pragma once

#include "foundation/files/FileLocation.h"

namespace win32 {
struct SECURITY_ATTRIBUTES;
}

// One directory; an existing directory is accepted (also one that another process makes
// meanwhile, unless `security` asks for security of its own). The empty location or a
// non-directory there: DirectoryNotFoundError.
void CreateDirectory(const FileLocation& location,
                     const win32::SECURITY_ATTRIBUTES* security = nullptr);
// The directory and every missing parent, from the top down; a non-directory there:
// FileFoundError.
void CreateDirectories(const FileLocation& location);
// A file only: missing or a directory is FileNotFoundError.
void Delete(const FileLocation& location);
// Whatever the location names, if anything: a file or link is deleted, a directory removed (it
// must be empty).
void Remove(const FileLocation& location);
void RemoveDirectory(const FileLocation& location);
// Everything below the directory, which stays; a link inside is removed, never followed, and a
// link to a directory is left alone.
void EmptyDirectoryIfExists(const FileLocation& location);
void EmptyDirectory(const FileLocation& location);
// An existing target is replaced (refused with FileCopyError, code 0, when it is the source's own
// entry by another spelling).
void CopyTo(const FileLocation& source, const FileLocation& target);
// Replaces an existing target of the same kind and copies across volumes.
void MoveTo(const FileLocation& source, const FileLocation& target);
// MoveTo that returns only when the new name is on disk.
void MoveToDurably(const FileLocation& source, const FileLocation& target);
