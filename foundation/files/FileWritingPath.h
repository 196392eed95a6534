// A file open for reading and writing, shared with readers only.
#pragma once

#include "foundation/files/FileReadingPath.h"
#include "foundation/files/OpenFolder.h"

namespace WindowsPlatform {

class FileWritingPath : public FileReadingPath {
public:
    struct Append {};

    FileWritingPath() = default;
    // Created, or truncated in place.
    explicit FileWritingPath(const FileLocation& location) { Open(location); }
    // Created, or opened with its contents kept.
    FileWritingPath(const FileLocation& location, Append) { OpenForAppending(location); }

    // All five close an open handle first.
    void Open(const FileLocation& location);
    void OpenForAppending(const FileLocation& location);
    // A new file `name` in an open folder: what held the name (a file, another hard link, a
    // symbolic link) is removed rather than written through; refused with 32 when an open holds
    // that file without sharing deletion (an archive being read), with 5 when it is read-only.
    void CreateInFolder(const OpenFolder& folder, TextRange name);
    // The file `name` of an open folder, created when missing and kept otherwise, for appending:
    // every write lands at the file's end, in one step with any other program's appends. Only a
    // file of that one name is written to: a symbolic link, a link to nothing or another hard link
    // there is replaced by a new file, never written through.
    // A file made here gets `security` (CreateFileW's rule) when one is given. True when the
    // file was made.
    bool AppendInFolder(const OpenFolder& folder, TextRange name,
                        const win32::SECURITY_ATTRIBUTES* security = nullptr);
    // The same, but only a file of this account's own by `mark` (win32/FolderEntries.h,
    // OpenOwnFileInFolderW) is opened, and a file made here is given the mark: anything else at
    // the name is left as it is, file error 80; a file system that holds no marks gives 50.
    void AppendToOwnFileInFolder(const OpenFolder& folder, TextRange name,
                                 const win32::SECURITY_ATTRIBUTES* security, const char* mark);
    // A file that must not exist yet (80 when it does), made with `security`.
    void OpenNew(const FileLocation& location, const win32::SECURITY_ATTRIBUTES* security);
    // FlushFileBuffers; failures through the flushing table.
    void Flush();
    // Sets the last-write time (microseconds since 1970, FileItem's rule for FAT volumes) on the
    // open file, so that the next flush puts it on disk with the content; failures through the
    // changing table.
    void SetLastWriteTime(std::int64_t microseconds);

private:
    using OpenInFolderCall = win32::HANDLE (*)(win32::HANDLE, const char*, win32::DWORD,
                                               win32::DWORD, const win32::SECURITY_ATTRIBUTES*);
    void OpenInFolder(const OpenFolder& folder, TextRange name, OpenInFolderCall open,
                      win32::DWORD writeAccess, const win32::SECURITY_ATTRIBUTES* security);
    // Takes the result of an open of `location_`: the handle, or the failure.
    void TakeOpened(win32::HANDLE handle);
};

} // namespace WindowsPlatform
